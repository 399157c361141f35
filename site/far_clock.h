#pragma once
// Dates of a server's listings against the dates the site tree holds, which are UTC.
//
// A listing gives the server's own clock: LIST its local time on many servers, to the minute
// (to the day for files old enough to show a year); MLSD, MLST and MDTM are meant to be UTC, to
// the second, though some servers write them in local time as well. The entry keeps the offset
// of the server's listing clock (listed time minus UTC) in its options once it was measured; an
// entry without one takes listed times as UTC.

#include <cstdint>

#include "node_flags.h"

namespace orv {

struct EntryOptions;

// A time as a server's listing gives it, on the server's own listing clock (not turned into
// UTC), with that listing's resolution; resolution 0 means no time is known.
struct ListedTime {
    std::int64_t at = 0;
    std::int32_t resolution = 0;

    bool Known() const { return resolution > 0; }
    bool operator==(const ListedTime&) const = default;
};

// Listing offsets are whole quarter hours (every time zone is); a measurement is rounded to one.
inline constexpr std::int64_t kClockOffsetStep = 15 * 60;
// Beyond this, a measured difference says the server's clock is wrong, not its zone.
inline constexpr std::int64_t kMaxClockOffset = 26 * 3600;

// The nearest quarter hour to a measured difference between listed time and UTC.
[[nodiscard]] std::int64_t RoundClockOffset(std::int64_t seconds);

// A listed time in UTC: minus the entry's offset when it is known.
[[nodiscard]] std::int64_t ListedToUtc(std::int64_t listed, const EntryOptions& options);

// True when the date `known` (UTC: the snapshot's date far, say) is the date a listing gives
// as `listed`, to the listing's resolution: a listed time drops what is below it, so `known`
// lies from the listed time (in UTC) to `resolutionSeconds` later. Resolution 1 asks for the
// same second.
[[nodiscard]] bool FarDateAgrees(std::int64_t known, std::int64_t listed, std::int32_t resolutionSeconds,
                                 const EntryOptions& options);

// True when two listed times of one server may be the same moment: each stands for the span from
// it to its resolution later, and the spans meet (a time from MLST to the second agrees with a
// LIST of the same minute). Both are on the same listing clock, so no offset enters: a change of
// the measured offset (a first measurement, a switch to summer time) moves neither. An unknown
// time agrees with anything.
[[nodiscard]] bool ListedTimesAgree(const ListedTime& a, const ListedTime& b);

// The date far a listed entry gives a node: the listed time in UTC, or, when the node already
// holds a date that agrees with it to the listing's resolution (its date far first, then its
// date here), that more precise date, so that a LIST that drops the seconds does not make
// either side look newer.
[[nodiscard]] SiteTime TreeDateOfListed(std::int64_t listed, std::int32_t resolutionSeconds,
                                        const EntryOptions& options, const SiteTime* dateFar,
                                        const SiteTime* dateHere);

}  // namespace orv
