// Feeds arbitrary bytes to the listing parser as a LIST answer and as an MLSD answer; the first
// byte picks the server's now (a day of 2026, at times around the turn of the year) so that the
// year rule is exercised too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ftp_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // 2026-01-01 plus up to 255 days of 1.5 days; the turn of the year is near both ends.
    const orv::ListingClock clock{1767225600 + std::int64_t{data[0]} * 129600 - 86400};
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<orv::FindRecord> records;
    orv::ParseListing(text, orv::ListingFormat::List, clock, &records);
    orv::ParseListing(text, orv::ListingFormat::Mlsd, clock, &records);
    for (const auto& r : records) {
        if (!orv::IsSafeEntryName(r.name) || r.size < 0 || r.resolution < 1) __builtin_trap();
    }
    return 0;
}
