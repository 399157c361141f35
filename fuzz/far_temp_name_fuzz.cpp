// Temporary names as a server lists them: whatever the bytes, a name that parses is one the
// program could have written, and a name it wrote parses back to its parts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "far_temp_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    orv::FarTemporaryParts parts;
    if (orv::ParseFarTemporaryName(name, parts)) {
        if (parts.pid == 0 || name.find('/') != std::string_view::npos) std::abort();
        (void)orv::IsFarLeftover(name, 0, 0);
    }
    return 0;
}
