#pragma once
// The entries page "0 0systeme/entrees.html": every entry with a link to where its site is seen,
// built from the template "0 0systeme/<language code>/modele.htmlmm" that the user may edit.
//
// A template is three sections separated by lines that hold only "#": the head, the item
// (written once per entry) and the tail; anything after a third separator is ignored. Each line
// loses its line break, so a section is one line. In the item a marker is three characters: the
// section sign, a code letter (any case) and one more character, usually a second section sign:
//
//     <tr><td><a href="§W§">§F§</a></td><td>§L§</td></tr>
//
// F is the server, I the local folder, L the login, W the address the site is seen at; any other
// letter stands for nothing. An item that is valid UTF-8 is read as UTF-8 (its section sign is
// C2 A7, characters are whole sequences); any other is 8-bit, where the sign is the byte 0xA7 and
// every byte is a character. Every value is escaped for HTML before it goes in, so no entry can
// change the page's markup, and a value is never searched for markers again.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "connection_entry.h"
#include "drive_map.h"

namespace orv {

// "installation or manipulation trouble : the model modele.htmlmm is missing ..."
inline constexpr int kTextTemplateMissing = 706;
// "systeme folder doesn't exist or disk full"
inline constexpr int kTextPageNotWritten = 707;
// Larger templates are refused; a real one is a few kilobytes.
inline constexpr std::size_t kMaxTemplateSize = 1024 * 1024;

struct EntriesTemplate {
    std::string head;
    std::string item;
    std::string tail;
};

std::string EntriesTemplatePath(const std::string& root, const std::string& languageCode);
std::string EntriesPagePath(const std::string& root);

EntriesTemplate ParseEntriesTemplate(std::string_view bytes);
// False when the file cannot be read or is larger than kMaxTemplateSize.
[[nodiscard]] bool ReadEntriesTemplate(const std::string& path, EntriesTemplate& out,
                                       std::string* error = nullptr);

// `item` with every marker replaced by the entry's escaped value. A local-emulation entry (a
// one-letter server) is linked to its folder when the letter is in `drives`.
std::string ExpandItem(std::string_view item, const ConnectionEntry& entry, const DriveMap& drives);
// The page: head, one expanded item and a line break per entry (in the given order), the tail
// and a line break.
std::string BuildEntriesPage(const EntriesTemplate& page, const std::vector<ConnectionEntry>& entries,
                             const DriveMap& drives);

enum class EntriesPageResult {
    Written,
    TemplateMissing,  // show kTextTemplateMissing; no page was written
    NotWritten,       // show kTextPageNotWritten; the old page is untouched
};

// Reads the template of `languageCode` ("us" or "fra") below `root` and replaces the page with
// the one built for `entries` (in the connection manager's order), through a temporary file.
// `error` (when given) says what failed.
[[nodiscard]] EntriesPageResult WriteEntriesPage(const std::string& root, const std::string& languageCode,
                                                 const std::vector<ConnectionEntry>& entries,
                                                 const DriveMap& drives, std::string* error = nullptr);

}  // namespace orv
