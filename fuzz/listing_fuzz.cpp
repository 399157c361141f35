// Feeds arbitrary bytes to the listing parser as a LIST answer and as an MLSD answer; the first
// byte picks the clock's month so that the year rule is exercised too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ftp_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const orv::ListingClock clock{2026, 1 + data[0] % 12};
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<orv::FindRecord> records;
    orv::ParseListing(text, orv::ListingFormat::List, clock, &records);
    orv::ParseListing(text, orv::ListingFormat::Mlsd, clock, &records);
    for (const auto& r : records) {
        if (!orv::IsSafeEntryName(r.name) || r.size < 0) __builtin_trap();
    }
    return 0;
}
