// Feeds arbitrary bytes to the reply reader in pieces whose sizes come from the input itself,
// and checks that replies stay within the reader's bounds; each reply's text is also judged as
// a refused login would be.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp_reply.h"
#include "login_refusal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 64;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    orv::ReplyReader reader;
    while (!input.empty()) {
        std::string_view piece = input.substr(0, step);
        input.remove_prefix(piece.size());
        while (!piece.empty()) {
            orv::FtpReply reply;
            std::string error;
            const auto status = reader.Feed(piece, &reply, &error);
            if (status == orv::ReplyReader::Status::Error) return 0;
            if (status == orv::ReplyReader::Status::Reply &&
                (reply.code < 100 || reply.code > 599 || reply.text.size() > orv::ReplyReader::kMaxReply))
                __builtin_trap();
            if (status == orv::ReplyReader::Status::Reply) (void)orv::ConnectionLimitText(reply.text);
        }
    }
    return 0;
}
