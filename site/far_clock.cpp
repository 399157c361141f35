/*
 * Compares times from a server's listing with UTC dates in the tree and picks the date a node
 * should get. The entry's measured offset is taken off first, and two dates then agree when one
 * falls in the span the other's resolution leaves open.
 */
#include "far_clock.h"

#include <limits>

#include "entry_options.h"

namespace orv {

namespace {

// Limits the value to what SiteTime holds, so an extreme listed time does not wrap to an unrelated
// date.
SiteTime Clamp(std::int64_t seconds) {
    if (seconds < std::numeric_limits<SiteTime>::min()) return std::numeric_limits<SiteTime>::min();
    if (seconds > std::numeric_limits<SiteTime>::max()) return std::numeric_limits<SiteTime>::max();
    return static_cast<SiteTime>(seconds);
}

}  // namespace

std::int64_t RoundClockOffset(std::int64_t seconds) {
    const std::int64_t half = kClockOffsetStep / 2;
    const std::int64_t steps =
        seconds >= 0 ? (seconds + half) / kClockOffsetStep : -((-seconds + half) / kClockOffsetStep);
    return steps * kClockOffsetStep;
}

std::int64_t ListedToUtc(std::int64_t listed, const EntryOptions& options) {
    return options.clockOffsetKnown ? listed - options.clockOffsetSeconds : listed;
}

bool FarDateAgrees(std::int64_t known, std::int64_t listed, std::int32_t resolutionSeconds,
                   const EntryOptions& options) {
    const std::int64_t from = ListedToUtc(listed, options);
    // A resolution of 0 or less is treated as one second.
    const std::int64_t span = resolutionSeconds > 1 ? resolutionSeconds : 1;
    return known >= from && known < from + span;
}

bool ListedTimesAgree(const ListedTime& a, const ListedTime& b) {
    if (!a.Known() || !b.Known()) return true;
    // The later time must lie within the earlier one's span; the difference taken unsigned,
    // which holds it exactly whatever the values a file or a server gave.
    const ListedTime& early = a.at <= b.at ? a : b;
    const ListedTime& late = a.at <= b.at ? b : a;
    const std::uint64_t gap = static_cast<std::uint64_t>(late.at) - static_cast<std::uint64_t>(early.at);
    return gap < static_cast<std::uint64_t>(early.resolution);
}

SiteTime TreeDateOfListed(std::int64_t listed, std::int32_t resolutionSeconds, const EntryOptions& options,
                          const SiteTime* dateFar, const SiteTime* dateHere) {
    if (resolutionSeconds > 1) {
        // The order matters when both dates agree. For a listing of 12:00 to the minute, a known
        // 12:00:37 is returned unchanged; a null pointer is skipped.
        for (const SiteTime* known : {dateFar, dateHere}) {
            if (known && FarDateAgrees(*known, listed, resolutionSeconds, options)) return *known;
        }
    }
    return Clamp(ListedToUtc(listed, options));
}

}  // namespace orv
