// Tips file reader on arbitrary bytes: the first 8 bytes are the stored position, the rest the
// file. Every pick must be a tip as the file defines it, and a walk through the file must end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tips_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint64_t position = 0;
    if (size >= sizeof position) {
        std::memcpy(&position, data, sizeof position);
        data += sizeof position;
        size -= sizeof position;
    }
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    for (int step = 0; step < 64; ++step) {
        const orv::TipPick pick = orv::NextTip(file, position);
        if (pick.position > file.size()) std::abort();
        if (pick.text.size() > orv::kTipPieceLength) std::abort();
        if (pick.text.find_first_of("\r\n") != std::string::npos) std::abort();
        if (!pick.text.empty()) {
            const char c = pick.text.front();
            if (c == ' ' || c == '\t' || c == ';') std::abort();
            // The tip is the file's own bytes, ending at most at the position after it.
            if (pick.position < pick.text.size()) std::abort();
            const std::size_t start = file.rfind(pick.text, pick.position - pick.text.size());
            if (start == std::string_view::npos) std::abort();
        } else if (pick.position != file.size()) {
            std::abort();
        }
        position = pick.position;
    }
    return 0;
}
