// Parameters-file decoder on arbitrary bytes: whatever it takes must encode and decode back to
// the same file; the stored password goes through the unsealing path (no key exists here).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parameters_file.h"
#include "password_seal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    orv::ConnectionEntry entry;
    std::string stored;
    const orv::ParametersDecode decoded = orv::DecodeParameters(bytes, entry, stored);
    std::string clear;
    (void)orv::UnsealPassword(stored, "/nonexistent/orvesta-fuzz.key", clear);
    if (decoded.fieldsRead < 0 || decoded.fieldsRead > orv::kParameterFieldCount) std::abort();

    std::string encoded;
    if (!orv::EncodeParameters(entry, stored, encoded)) std::abort();
    orv::ConnectionEntry back;
    std::string storedBack;
    const orv::ParametersDecode again = orv::DecodeParameters(encoded, back, storedBack);
    if (!again.ok || again.fieldsRead != orv::kParameterFieldCount || storedBack != stored) std::abort();
    std::string reencoded;
    if (!orv::EncodeParameters(back, storedBack, reencoded) || reencoded != encoded) std::abort();
    return 0;
}
