// Options-file reader on arbitrary text: what it reads must write and read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "entry_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const orv::EntryOptions options = orv::ParseEntryOptions(text);
    if (options.connections < orv::kMinConnections || options.connections > orv::kMaxConnections) std::abort();
    const std::string written = orv::FormatEntryOptions(options);
    if (!(orv::ParseEntryOptions(written) == options)) std::abort();
    if (orv::FormatEntryOptions(orv::ParseEntryOptions(written)) != written) std::abort();
    return 0;
}
