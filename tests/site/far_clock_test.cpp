// Listed dates against the tree's dates: the server's offset and the listing's resolution.

#include "far_clock.h"

#include <gtest/gtest.h>

#include "entry_options.h"

namespace orv {
namespace {

// Options with a known clock offset; positive values are servers whose listed times run ahead of
// UTC.
EntryOptions Offset(std::int64_t seconds) {
    EntryOptions o;
    o.clockOffsetKnown = true;
    o.clockOffsetSeconds = seconds;
    return o;
}

TEST(FarClock, OffsetsRoundToQuarterHours) {
    // The nearest multiple of 900 seconds wins, in both directions. 32340 becomes 32400, 20251
    // becomes 20700 (5 h 45 min), and 449 falls to 0 while 451 rises to 900.
    const struct {
        std::int64_t measured, rounded;
    } cases[] = {
        {0, 0},
        {59, 0},
        {-59, 0},
        {32400 - 60, 32400},  // LIST drops seconds
        {-18000 + 400, -18000},
        {19800 + 30, 19800},
        {20700 - 449, 20700},
        {449, 0},
        {451, 900},
        {-451, -900},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundClockOffset(c.measured), c.rounded) << c.measured;
}

TEST(FarClock, ListedDatesAgreeWithinTheirResolutionAfterTheOffset) {
    const std::int64_t t = 1798761600;  // 2027-01-01 00:00 UTC
    const EntryOptions none;
    const EntryOptions east = Offset(9 * 3600);
    const EntryOptions west = Offset(-5 * 3600);
    // A known date agrees when it lies from the listed date, less the offset, up to but not
    // including one resolution later. For the east row, t + 32400 less 32400 is t, and t + 30 is
    // inside the 60 seconds. At a resolution of one second only equality is left.
    const struct {
        std::int64_t known, listed;
        std::int32_t resolution;
        // A reference, so it has to be bound to the named options above, which outlive the table.
        const EntryOptions& options;
        bool agrees;
    } cases[] = {
        {t + 59, t, 60, none, true},
        {t + 60, t, 60, none, false},
        {t - 1, t, 60, none, false},
        {t, t, 1, none, true},
        {t + 1, t, 1, none, false},
        {t + 30, t + 9 * 3600, 60, east, true},
        {t + 30, t + 9 * 3600, 60, none, false},
        {t + 30, t - 5 * 3600, 60, west, true},
        {t + 86399, t, 86400, none, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FarDateAgrees(c.known, c.listed, c.resolution, c.options), c.agrees)
            << c.known - t << " " << c.listed - t << " " << c.resolution;
}

TEST(FarClock, TreeDateKeepsAPreciseDateTheListingAgreesWith) {
    const std::int64_t t = 1798761600;
    const EntryOptions east = Offset(9 * 3600);
    const SiteTime far = static_cast<SiteTime>(t + 20);
    const SiteTime here = static_cast<SiteTime>(t + 40);
    const SiteTime other = static_cast<SiteTime>(t - 3600);
    const std::int64_t listed = t + 9 * 3600;  // the same minute, in the server's zone
    // The candidates are tried in order: the far date, then the local one, then the listed date
    // less the offset. Here both candidates fall in the listed minute and the far one is kept.
    EXPECT_EQ(TreeDateOfListed(listed, 60, east, &far, &here), far);
    EXPECT_EQ(TreeDateOfListed(listed, 60, east, &other, &here), here);
    // An hour off, neither candidate agrees, so the listed date less the offset is used; null
    // candidates give the same.
    EXPECT_EQ(TreeDateOfListed(listed, 60, east, &other, &other), t);
    EXPECT_EQ(TreeDateOfListed(listed, 60, east, nullptr, nullptr), t);
    EXPECT_EQ(TreeDateOfListed(listed, 1, east, &far, &here), t);  // to the second: as listed
    // Without an offset the listed date is nine hours from both candidates and is returned as it
    // stands.
    EXPECT_EQ(TreeDateOfListed(listed, 60, EntryOptions{}, &far, &here), listed);
}

}  // namespace
}  // namespace orv
