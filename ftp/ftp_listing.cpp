/*
 * Turns the text of an FTP directory listing into FindRecords. ParseListing cuts the data into
 * lines and hands each to the MLSD reader or to the LIST reader, which tries the Unix layout first
 * and the DOS layout second. A line comes back as an entry, as ignored (known but not wanted) or
 * as unreadable, and only unreadable and overlong lines are counted as skipped. The readers fill a
 * local record and pass it on only when the whole line and its name are accepted. Times are
 * seconds since 1970, worked out here by calendar arithmetic without the C library's time zone
 * functions.
 */
#include "ftp_listing.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ostream>

namespace orv {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// Small bounded number of fixed width or less; -1 when not all digits.
int SmallNumber(std::string_view s) {
    // Four digits at most keep the result within 0..9999, so it cannot overflow; empty or longer
    // text also gives -1.
    if (s.empty() || s.size() > 4) return -1;
    int v = 0;
    for (char c : s) {
        if (!IsDigit(c)) return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// 2000 is a leap year, 1900 is not.
bool IsLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// `month` must be 1..12, as it indexes the table; MakeTime checks that before it calls.
int DaysInMonth(std::int64_t year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // Division rounds towards zero; the -399 makes it round down for negative years, which keeps
    // `yoe` within 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // March counts as month 0 and February as 11, and (153 * m + 2) / 5 is the number of days
    // before month m. January is month 10: 1532 / 5 = 306 days after 1 March.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01: era 4, yoe 369, doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
void CivilFromDays(std::int64_t z, std::int64_t* year, int* month, int* day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters for the final day of
    // an era: doe 146096 gives 145999 / 365 = 399, where 146000 would give year 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months from March again: day 306 gives 1532 / 153 = 10, which is January, and the year then
    // goes up by one.
    const std::int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

// Seconds since 1970 for a date and time taken as they stand, with no zone applied. `out` is left
// alone on failure. The -1 that SmallNumber returns for bad text fails these range checks too.
bool MakeTime(std::int64_t year, int month, int day, int hour, int minute, int second, std::int64_t* out) {
    // The month is tested before DaysInMonth is called, which would otherwise index outside its
    // table.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // Second 60 is let through for leap seconds; 23:59:60 comes out as 00:00:00 of the next day.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) return false;
    *out = DaysFromCivil(year, month, day) * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 +
           second;
    return true;
}

// 1..12 for an English three-letter month name in any case, 0 for anything else.
int MonthOf(std::string_view s) {
    static constexpr std::array<std::string_view, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return 0;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (EqualsNoCase(s, kMonths[i])) return static_cast<int>(i) + 1;
    }
    return 0;
}

// Offsets into the line rather than copies, so that a name with spaces can be cut from the line
// after the last token before it.
struct Token {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Stops after `maxTokens`; whatever follows is not split and stays reachable through the last
// token's end. Only spaces separate, not tabs.
std::vector<Token> SplitSpaces(std::string_view line, std::size_t maxTokens) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size() && tokens.size() < maxTokens) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        const std::size_t b = i;
        while (i < line.size() && line[i] != ' ') ++i;
        tokens.push_back({b, i});
    }
    return tokens;
}

// "HH:MM" (hour may have one digit) -> hour, minute.
bool ParseClock(std::string_view s, int* hour, int* minute) {
    // "9:05" has its colon at 1 and size 4 = 1 + 3. Only the form is checked here, so "99:99"
    // passes and is left for MakeTime to refuse.
    const auto colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2 || s.size() != colon + 3) return false;
    *hour = SmallNumber(s.substr(0, colon));
    *minute = SmallNumber(s.substr(colon + 1));
    return *hour >= 0 && *minute >= 0;
}

// The time of a year-less date: of the years around the server's now, the one that puts it
// nearest (ls shows no year within six months either way). A day that is in none of them within
// half a year (Feb 29 away from a leap year) is no date.
bool NearestYearTime(int month, int day, int hour, int minute, const ListingClock& clock, std::int64_t* out) {
    std::int64_t days = clock.now / 86400;
    // Rounds down for times before 1970, where the division alone would give the day after.
    if (clock.now % 86400 < 0) --days;
    std::int64_t year = 1970;
    int m = 1;
    int d = 1;
    CivilFromDays(days, &year, &m, &d);
    constexpr std::int64_t kHalfYear = 184 * 86400;
    const auto distance = [&](std::int64_t t) { return t > clock.now ? t - clock.now : clock.now - t; };
    bool found = false;
    // With now at 10 Jan 2024, "Dec 31 23:50" is tried in 2022, 2023 and 2024, and only 2023 lies
    // within 184 days. The following year is tried as well, for a file dated slightly ahead of the
    // clock around New Year.
    for (std::int64_t y = year - 1; y <= year + 1; ++y) {
        std::int64_t when = 0;
        if (!MakeTime(y, month, day, hour, minute, 0, &when) || distance(when) > kHalfYear) continue;
        // `found` is tested first because `*out` holds no candidate until one has been stored.
        if (!found || distance(when) < distance(*out)) *out = when;
        found = true;
    }
    return found;
}

// "Mon DD HH:MM" / "Mon DD YYYY" given as three strings, month name first or day first; the
// resolution is a minute for the first form, a day for the second.
bool ParseUnixDate(std::string_view monthText, std::string_view dayText, std::string_view last,
                   const ListingClock& clock, std::int64_t* out, std::int32_t* resolution) {
    const int month = MonthOf(monthText);
    const int day = SmallNumber(dayText);
    // The length test refuses a day such as "005", which SmallNumber would take.
    if (month == 0 || day < 1 || dayText.size() > 2) return false;
    int hour = 0;
    int minute = 0;
    if (ParseClock(last, &hour, &minute)) {
        *resolution = 60;
        return NearestYearTime(month, day, hour, minute, clock, out);
    }
    // No colon, so this must be a four-digit year. The lower bound of 1900 keeps other four-digit
    // numbers, such as 0644, from passing as one.
    const int year = last.size() == 4 ? SmallNumber(last) : -1;
    *resolution = 86400;
    return year >= 1900 && MakeTime(year, month, day, 0, 0, 0, out);
}

// "YYYY-MM-DD".
bool ParseIsoDate(std::string_view s, std::int64_t* year, int* month, int* day) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    *year = SmallNumber(s.substr(0, 4));
    *month = SmallNumber(s.substr(5, 2));
    *day = SmallNumber(s.substr(8, 2));
    return *year >= 0 && *month >= 0 && *day >= 0;
}

bool IsPermissionChar(char c) {
    switch (c) {
        case 'r':
        case 'w':
        case 'x':
        case 's':
        case 'S':
        case 't':
        case 'T':
        case 'l':
        case 'L':
        case '-':
            return true;
        default:
            return false;
    }
}

// Reads "perms links owner group size date name" without counting columns: it looks for the date
// and works outwards from there, so missing or additional owner columns do no harm. Unreadable
// lets ReadListLine try the DOS layout, Ignored does not. `out` is written only just before Entry
// is returned.
ListingLine ParseUnixLine(std::string_view line, const ListingClock& clock, FindRecord* out) {
    const std::vector<Token> tok = SplitSpaces(line, 12);
    // Five is the shortest form: permissions, size, ISO date, clock and name.
    if (tok.size() < 5) return ListingLine::Unreadable;
    auto text = [&](std::size_t i) { return line.substr(tok[i].begin, tok[i].end - tok[i].begin); };

    const std::string_view perms = text(0);
    std::size_t firstField = 1;  // the first token that may be the size
    char type = 0;
    bool readOnly = false;
    // Longer is allowed: some servers add a mark such as '+' after the ten characters.
    if (perms.size() >= 10) {
        type = perms[0];
        for (std::size_t i = 1; i < 10; ++i) {
            if (!IsPermissionChar(perms[i])) return ListingLine::Unreadable;
        }
        // The owner's write bit alone decides.
        readOnly = perms[2] != 'w';
    } else if (perms.size() == 1 && (perms[0] == 'd' || perms[0] == '-') && text(1).size() >= 2 &&
               text(1).front() == '[' && text(1).back() == ']') {
        type = perms[0];  // NetWare: "d [RWCEAFMS] owner size date name"
        firstField = 2;
    } else {
        return ListingLine::Unreadable;
    }
    if (std::string_view("-dlbcpsD").find(type) == std::string_view::npos) return ListingLine::Unreadable;
    // Devices, sockets, pipes and doors are no site files, whatever the rest of the line holds.
    if (std::string_view("bcpsD").find(type) != std::string_view::npos) return ListingLine::Ignored;

    // Find the date; the token before it is the size.
    for (std::size_t i = firstField + 1; i + 2 < tok.size(); ++i) {
        // In "-rw-r--r-- 1 ftp ftp 1024 Jan 5 12:30 a.txt" the search passes over "ftp" and stops
        // at token 5, "Jan". The size is then token 4, and the name follows token 7.
        std::int64_t when = 0;
        std::int32_t resolution = 60;
        std::size_t dateEnd = 0;
        if (ParseUnixDate(text(i), text(i + 1), text(i + 2), clock, &when, &resolution) ||
            ParseUnixDate(text(i + 1), text(i), text(i + 2), clock, &when, &resolution)) {
            dateEnd = i + 2;
        } else {
            std::int64_t y = 0;
            int m = 0;
            int d = 0;
            int hour = 0;
            int minute = 0;
            if (ParseIsoDate(text(i), &y, &m, &d) && ParseClock(text(i + 1), &hour, &minute) &&
                MakeTime(y, m, d, hour, minute, 0, &when)) {
                dateEnd = i + 1;
                resolution = 60;
            }
        }
        if (dateEnd == 0) continue;
        std::int64_t size = 0;
        // An owner or group may look like the start of a date; without a number in front of it the
        // search goes on.
        if (!ParseDecimal(text(i - 1), &size)) continue;

        // Exactly one space separates date and name; further ones are part of the name.
        std::size_t nameBegin = tok[dateEnd].end + 1;
        if (nameBegin >= line.size()) return ListingLine::Unreadable;
        if (firstField == 2) {
            while (nameBegin < line.size() && line[nameBegin] == ' ') ++nameBegin;  // NetWare pads
        }
        std::string_view name = line.substr(nameBegin);
        std::string target;
        if (type == 'l') {
            // Split for links only, so a plain file may have " -> " in its name. "cur -> v2" gives
            // the name "cur" and the target "v2"; without an arrow the target stays empty.
            const auto arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) {
                target = std::string(name.substr(arrow + 4));
                name = name.substr(0, arrow);
            }
        }
        out->name = std::string(name);
        out->attributes = (type == 'd' ? std::uint32_t{FA_DIRECTORY} : 0u) |
                          (type == 'l' ? std::uint32_t{FA_LINK} : 0u) |
                          (readOnly ? std::uint32_t{FA_READONLY} : 0u);
        out->size = size;
        out->modified = when;
        out->resolution = resolution;
        out->linkTarget = std::move(target);
        return ListingLine::Entry;
    }
    return ListingLine::Unreadable;
}

// "MM-DD-YY", "MM-DD-YYYY" or "YYYY-MM-DD".
bool ParseDosDate(std::string_view s, std::int64_t* year, int* month, int* day) {
    // Only the form is checked here; month and day ranges are left to MakeTime.
    if (ParseIsoDate(s, year, month, day)) return true;
    if ((s.size() != 8 && s.size() != 10) || s[2] != '-' || s[5] != '-') return false;
    *month = SmallNumber(s.substr(0, 2));
    *day = SmallNumber(s.substr(3, 2));
    *year = SmallNumber(s.substr(6));
    if (*month < 0 || *day < 0 || *year < 0) return false;
    // Two-digit years turn over at 70: "69" is 2069, "70" is 1970. A four-digit year is kept as it
    // is.
    if (s.size() == 8) *year += *year < 70 ? 2000 : 1900;
    return true;
}

// Reads "date time size name" or "date time <DIR> name". Only the first three tokens are split
// off, so the spaces inside a name survive. `out` is written once everything has been read.
bool ParseDosLine(std::string_view line, FindRecord* out) {
    const std::vector<Token> tok = SplitSpaces(line, 3);
    // Something must follow the third token, or there is no name.
    if (tok.size() < 3 || tok[2].end >= line.size()) return false;
    auto text = [&](std::size_t i) { return line.substr(tok[i].begin, tok[i].end - tok[i].begin); };

    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    if (!ParseDosDate(text(0), &year, &month, &day)) return false;
    std::string_view clock = text(1);
    int hour = 0;
    int minute = 0;
    int meridiem = 0;  // 0 none, 1 AM, 2 PM
    // The mark is joined to the time, as in "01:30PM"; cutting it off leaves a plain clock for
    // ParseClock.
    if (clock.size() > 2 && (EqualsNoCase(clock.substr(clock.size() - 2), "AM") ||
                             EqualsNoCase(clock.substr(clock.size() - 2), "PM"))) {
        meridiem = Lower(clock[clock.size() - 2]) == 'a' ? 1 : 2;
        clock.remove_suffix(2);
    }
    if (!ParseClock(clock, &hour, &minute)) return false;
    if (meridiem != 0) {
        if (hour < 1 || hour > 12) return false;
        // 12 AM becomes 0 and 12 PM stays 12, while 1 PM becomes 13.
        hour = hour % 12 + (meridiem == 2 ? 12 : 0);
    }
    std::int64_t when = 0;
    if (!MakeTime(year, month, day, hour, minute, 0, &when)) return false;

    const std::string_view sizeField = text(2);
    std::size_t nameBegin = tok[2].end;
    bool folder = false;
    std::int64_t size = 0;
    if (EqualsNoCase(sizeField, "<DIR>")) {
        folder = true;
        // The name column starts ten places after "<DIR>"; further spaces belong to the name.
        std::size_t spaces = 0;
        while (nameBegin + spaces < line.size() && line[nameBegin + spaces] == ' ') ++spaces;
        // After "<DIR>" and twelve spaces the name starts with two spaces; with fewer than ten,
        // all of them are skipped.
        nameBegin += spaces > 10 ? 10 : spaces;
    } else {
        std::string digits;
        // Drops thousands separators: "1,234,567" is read as 1234567.
        for (char c : sizeField) {
            if (c != ',') digits.push_back(c);
        }
        if (!ParseDecimal(digits, &size)) return false;
        // One separating space; any further ones belong to the name.
        nameBegin += 1;
    }
    if (nameBegin >= line.size()) return false;
    out->name = std::string(line.substr(nameBegin));
    out->attributes = folder ? std::uint32_t{FA_DIRECTORY} : 0u;
    out->size = size;
    out->modified = when;
    out->resolution = 60;
    out->linkTarget.clear();
    return true;
}

}  // namespace

// Digits only: no sign, no spaces, not empty. `out` changes only on success.
bool ParseDecimal(std::string_view text, std::int64_t* out) {
    if (text.empty()) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (!IsDigit(c)) return false;
        const int d = c - '0';
        // Tested before multiplying, so `v` cannot overflow: 9223372036854775807 is accepted, and
        // one more is refused at its last digit.
        if (v > (INT64_MAX - d) / 10) return false;
        v = v * 10 + d;
    }
    *out = v;
    return true;
}

// Reads "YYYYMMDDHHMMSS" with an optional fraction: "20240229123005.123" is 2024-02-29 12:30:05.
// The fraction must be digits but is then dropped, as times here are whole seconds.
bool ParseFtpTimestamp(std::string_view text, std::int64_t* out) {
    if (text.size() < 14) return false;
    const std::string_view whole = text.substr(0, 14);
    for (char c : whole) {
        if (!IsDigit(c)) return false;
    }
    if (text.size() > 14) {
        // A dot with nothing after it is refused.
        if (text[14] != '.' || text.size() == 15) return false;
        for (char c : text.substr(15)) {
            if (!IsDigit(c)) return false;
        }
    }
    auto num = [&](std::size_t at, std::size_t n) { return SmallNumber(whole.substr(at, n)); };
    return MakeTime(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2), out);
}

// Refuses names that are empty, stand for a folder itself or its parent, or hold a slash or a
// control character. Bytes from 0x80 up pass, so UTF-8 names are kept.
bool IsSafeEntryName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // A plain char may be signed; without the cast, bytes from 0x80 up would be negative and
        // count as below 0x20.
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || u < 0x20 || u == 0x7f) return false;
    }
    return true;
}

namespace {

// "total 20": the block count ls prints first.
bool IsTotalLine(std::string_view line) {
    constexpr std::string_view kTotal = "total ";
    if (line.substr(0, kTotal.size()) != kTotal || line.size() == kTotal.size()) return false;
    for (char c : line.substr(kTotal.size())) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

// The record of a read line, unless its name is one to leave out.
ListingLine TakeRecord(FindRecord& record, FindRecord* out) {
    // These two are normal in a listing, so they are left out without being counted as skipped,
    // unlike the names refused below.
    if (record.name == "." || record.name == "..") return ListingLine::Ignored;
    if (!IsSafeEntryName(record.name)) return ListingLine::Unreadable;
    *out = std::move(record);
    return ListingLine::Entry;
}

}  // namespace

ListingLine ReadListLine(std::string_view line, const ListingClock& clock, FindRecord* out) {
    if (IsTotalLine(line)) return ListingLine::Ignored;
    FindRecord record;
    ListingLine kind = ParseUnixLine(line, clock, &record);
    // Tried only after Unreadable, so a device line that the Unix reader ignored stays ignored.
    // The failed Unix attempt has left `record` untouched.
    if (kind == ListingLine::Unreadable && ParseDosLine(line, &record)) kind = ListingLine::Entry;
    return kind == ListingLine::Entry ? TakeRecord(record, out) : kind;
}

// For callers that need no distinction between an ignored line and an unreadable one: both give
// false.
bool ParseListLine(std::string_view line, const ListingClock& clock, FindRecord* out) {
    return ReadListLine(line, clock, out) == ListingLine::Entry;
}

namespace {

// Splits an MLSD/MLST line into its facts and its name.
bool SplitFacts(std::string_view line, std::string_view* facts, std::string_view* name) {
    // A leading space means an empty fact list, and the rest is the name.
    if (!line.empty() && line.front() == ' ') {
        *facts = {};
        *name = line.substr(1);  // no facts at all
        return true;
    }
    const auto gap = line.find_first_of(" \t");
    // The facts must end in ';' right before the first blank. "type=file;size=12; a b.txt" splits
    // into "type=file;size=12;" and "a b.txt".
    if (gap == std::string_view::npos || gap == 0 || line[gap - 1] != ';') return false;
    *facts = line.substr(0, gap);
    *name = line.substr(gap + 1);
    return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Facts "key=value;..." into a record; `selfIsEntry` takes cdir/pdir as folders (MLST answers).
ListingLine ParseFacts(std::string_view facts, bool selfIsEntry, FindRecord* record) {
    // Facts may come in any order and unknown ones are passed over. A line without a type fact
    // gets no folder or link attribute. `record` may be half filled when the result is not Entry,
    // so callers hand in a local one.
    while (!facts.empty()) {
        const auto semi = facts.find(';');
        const std::string_view fact = facts.substr(0, semi);
        // The last fact may lack its ';', in which case the rest is used up and the loop ends.
        facts.remove_prefix(semi == std::string_view::npos ? facts.size() : semi + 1);
        const auto eq = fact.find('=');  // values may hold '=' themselves
        if (eq == std::string_view::npos || eq == 0) continue;
        const std::string_view key = fact.substr(0, eq);
        const std::string_view value = fact.substr(eq + 1);
        if (EqualsNoCase(key, "type")) {
            constexpr std::string_view kSlink = "OS.unix=slink:";
            if (EqualsNoCase(value, "cdir") || EqualsNoCase(value, "pdir")) {
                if (!selfIsEntry) return ListingLine::Ignored;
                record->attributes |= FA_DIRECTORY;
            } else if (EqualsNoCase(value, "dir")) {
                record->attributes |= FA_DIRECTORY;
            } else if (StartsWithNoCase(value, kSlink)) {
                record->attributes |= FA_LINK;
                // "type=OS.unix=slink:/data/v2" is cut at its first '=', which leaves "/data/v2"
                // as the target.
                record->linkTarget = std::string(value.substr(kSlink.size()));
            } else if (EqualsNoCase(value, "OS.unix=symlink")) {
                record->attributes |= FA_LINK;
            } else if (StartsWithNoCase(value, "OS.")) {
                // Has to come after the two link forms, which start with "OS." as well.
                return ListingLine::Ignored;  // devices, sockets, pipes: the system's own kinds
            } else if (!EqualsNoCase(value, "file")) {
                return ListingLine::Unreadable;
            }
        } else if (EqualsNoCase(key, "size") || EqualsNoCase(key, "sizd")) {
            // A known fact with a bad value makes the whole line unreadable, rather than an entry
            // with a wrong size or time.
            if (!ParseDecimal(value, &record->size)) return ListingLine::Unreadable;
        } else if (EqualsNoCase(key, "modify")) {
            if (!ParseFtpTimestamp(value, &record->modified)) return ListingLine::Unreadable;
        }
    }
    return ListingLine::Entry;
}

}  // namespace

// In a folder listing, cdir and pdir lines describe the folder itself and its parent, so they are
// ignored here.
ListingLine ReadMlsdLine(std::string_view line, FindRecord* out) {
    std::string_view facts;
    std::string_view name;
    FindRecord record;
    if (!SplitFacts(line, &facts, &name)) return ListingLine::Unreadable;
    const ListingLine kind = ParseFacts(facts, false, &record);
    if (kind != ListingLine::Entry) return kind;
    record.name = std::string(name);
    return TakeRecord(record, out);
}

bool ParseMlsdLine(std::string_view line, FindRecord* out) {
    return ReadMlsdLine(line, out) == ListingLine::Entry;
}

// Reads the facts for one path the caller asked about. The record takes the caller's `name`, and
// the name written in the reply is not used. cdir and pdir count as folders here, since that path
// may itself be one.
bool ParseMlstLine(std::string_view line, std::string_view name, FindRecord* out) {
    std::string_view facts;
    std::string_view written;
    FindRecord record;
    if (!SplitFacts(line, &facts, &written) || ParseFacts(facts, true, &record) != ListingLine::Entry)
        return false;
    record.name = std::string(name);
    if (!IsSafeEntryName(record.name)) return false;
    *out = std::move(record);
    return true;
}

// Appends to `out` without clearing it and returns how many lines could not be used. Ignored and
// empty lines are not in that count.
std::size_t ParseListing(std::string_view data, ListingFormat format, const ListingClock& clock,
                         std::vector<FindRecord>* out) {
    std::size_t skipped = 0;
    while (!data.empty()) {
        const auto nl = data.find('\n');
        std::string_view line = data.substr(0, nl);
        // The last line may lack its newline; it is still read, and the empty rest then ends the
        // loop.
        data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // Tested before any parsing, so an overlong line costs no more than the search for its
        // end.
        if (line.size() > kMaxListingLine) {
            ++skipped;
            continue;
        }
        FindRecord record;
        const ListingLine kind =
            format == ListingFormat::Mlsd ? ReadMlsdLine(line, &record) : ReadListLine(line, clock, &record);
        if (kind == ListingLine::Entry) out->push_back(std::move(record));
        if (kind == ListingLine::Unreadable) ++skipped;
    }
    return skipped;
}

// `offsetSeconds` is added to the local clock, so a positive value stands for a server whose clock
// is ahead.
ListingClock ListingClock::Now(std::int64_t offsetSeconds) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return FromTime(std::chrono::duration_cast<std::chrono::seconds>(now).count() + offsetSeconds);
}

std::ostream& operator<<(std::ostream& out, const FindRecord& r) {
    std::int64_t days = r.modified / 86400;
    std::int64_t secs = r.modified % 86400;
    // Rounds down for times before 1970: -1 becomes day -1 with 86399 seconds and prints as
    // 1969-12-31 23:59:59.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, &year, &month, &day);
    char when[64];
    std::snprintf(when, sizeof when, "%04lld-%02d-%02d %02lld:%02lld:%02lld", static_cast<long long>(year),
                  month, day, static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                  static_cast<long long>(secs % 60));
    // The stream goes back to decimal right after the attributes, or the size would print in hex.
    out << "{name=\"" << r.name << "\" attr=0x" << std::hex << r.attributes << std::dec << " size=" << r.size
        << " modified=" << when;
    if (!r.linkTarget.empty()) out << " link=\"" << r.linkTarget << "\"";
    return out << "}";
}

}  // namespace orv
