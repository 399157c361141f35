#pragma once
// Remote listings: one find record per entry of a LIST or MLSD answer.
//
// LIST output is not a format: each server prints what its "ls -l" or its DOS "dir" prints.
// The parser reads the two families every server here sends, Unix and DOS/IIS, and MLSD facts
// (RFC 3659). What makes Unix lines ambiguous:
//   - owner and group may be missing, numeric, or hold spaces ("Domain Users"), so the fields
//     are found from the date backwards (size just before a "Mon DD HH:MM|YYYY" date);
//   - recent files show no year: the year is the one that puts the date nearest to the
//     server's now, which "ls" keeps within six months either way (future dates included,
//     which some servers also print without a year);
//   - names keep every space: the name is the rest of the line after the one space that
//     follows the date, and " -> " splits off a link target only on a link line ('l').
// Lines that cannot be read (headers, other families) are skipped, never fatal, and counted so
// that the log can say why an entry is missing. A name that holds '/', NUL or a control
// character is dropped the same way: such a name could lead outside the folder that was listed.
// What is no site file is left out without counting: "." and "..", a "total" line, devices,
// sockets and pipes. Symbolic links are marked as such, with their target when the listing
// gives one (a LIST line "name -> target", MLSD "OS.unix=slink:target").

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// Attribute bits of a find record.
enum FindAttribute : std::uint32_t {
    FA_READONLY = 0x01,
    FA_HIDDEN = 0x02,
    FA_SYSTEM = 0x04,
    FA_DIRECTORY = 0x10,
    FA_LINK = 0x400,  // a symbolic link, whether or not its target is known
    FA_OFFLINE = 0x1000,
};

struct FindRecord {
    std::string name;
    std::uint32_t attributes = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  // seconds since 1970, as the server wrote it (taken as UTC)
    std::string linkTarget;     // for a symbolic link whose target the listing gives
    // Seconds the listed time may lie below the true one: 60 for a time to the minute (LIST),
    // 86400 for a date without a time, 1 for MLSD.
    std::int32_t resolution = 1;

    bool IsFolder() const { return (attributes & FA_DIRECTORY) != 0; }
    bool IsLink() const { return (attributes & FA_LINK) != 0 || !linkTarget.empty(); }
    bool operator==(const FindRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FindRecord& record);

// The server's now, which places year-less dates: taken once when a listing starts, on the
// server's listing clock (UTC plus the offset of its listing times, when known).
struct ListingClock {
    std::int64_t now = 0;  // seconds since 1970 on that clock
    static ListingClock FromTime(std::int64_t serverSeconds) { return ListingClock{serverSeconds}; }
    static ListingClock Now(std::int64_t offsetSeconds = 0);
};

// What one line of a listing gave: an entry, nothing to keep (see the header), or nothing
// readable.
enum class ListingLine { Entry, Ignored, Unreadable };

// One line of LIST output (Unix or DOS family), without its line end.
ListingLine ReadListLine(std::string_view line, const ListingClock& clock, FindRecord* out);
// One MLSD line. Type cdir and pdir entries are ignored like "." and "..".
ListingLine ReadMlsdLine(std::string_view line, FindRecord* out);
// The same, true for an entry.
[[nodiscard]] bool ParseListLine(std::string_view line, const ListingClock& clock, FindRecord* out);
[[nodiscard]] bool ParseMlsdLine(std::string_view line, FindRecord* out);

// The fact line of an MLST answer (leading space removed). Servers write the name as sent or
// as an absolute path, so the record takes `name` (the last part of the path asked) instead.
[[nodiscard]] bool ParseMlstLine(std::string_view line, std::string_view name, FindRecord* out);

enum class ListingFormat { List, Mlsd };

// The log text for the lines of one listing that were skipped ("%s" is their number).
inline constexpr int kTextListingLinesSkipped = 168;

// Splits a whole answer into lines (CR LF or LF; lines longer than kMaxListingLine skipped) and
// appends the records of the readable ones. Returns the number of lines skipped as unreadable
// (too long ones included); empty and ignored lines are not counted.
inline constexpr std::size_t kMaxListingLine = 8192;
std::size_t ParseListing(std::string_view data, ListingFormat format, const ListingClock& clock,
                         std::vector<FindRecord>* out);

// True when a name may become part of a local path (see the header comment).
bool IsSafeEntryName(std::string_view name);

// A time "YYYYMMDDHHMMSS[.fff]" of MDTM and of the modify fact, in UTC.
[[nodiscard]] bool ParseFtpTimestamp(std::string_view text, std::int64_t* out);
// A decimal number without sign; false on anything else or on overflow of 63 bits.
[[nodiscard]] bool ParseDecimal(std::string_view text, std::int64_t* out);

}  // namespace orv
