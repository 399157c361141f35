// Record-file reader on arbitrary bytes, taken as they are and also sealed with a valid end
// line (so that the line reader behind the digest check is reached): whatever it accepts must
// write and read back to the same number of records.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sent_files.h"

namespace {

std::string Sealed(std::string_view lines) {
    std::string body = "orvesta sent 1\n";
    body += lines;
    if (!lines.empty() && lines.back() != '\n') body += '\n';
    orv::ContentHasher hasher;
    hasher.Add(body);
    orv::ContentDigest digest{};
    if (!hasher.Finish(digest)) std::abort();
    const auto count = std::count(lines.begin(), lines.end(), '\n') + (!lines.empty() && lines.back() != '\n');
    return body + "end\t" + std::to_string(count) + "\t" + orv::DigestHex(digest) + "\n";
}

void Check(std::string_view text) {
    orv::SentFiles read;
    if (!read.Decode(text)) {
        if (read.Size() != 0) std::abort();
        return;
    }
    const std::string written = read.Encode();
    orv::SentFiles again;
    if (!again.Decode(written) || again.Size() != read.Size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes);
    Check(Sealed(bytes));
    return 0;
}
