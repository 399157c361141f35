#pragma once
// Texts of the freedesktop files a program group is made of: desktop entries, directory
// entries and merged menu files.

#include <string>
#include <string_view>
#include <vector>

namespace orv::xdg {

// Key in an item's desktop entry that names its group: only files carrying it are ours.
inline constexpr std::string_view kGroupKey = "X-Orvesta-Group";

// A value of type string or localestring: '\', line breaks, tabs and a leading blank escaped.
std::string EscapeValue(std::string_view value);

// One argument of an Exec key, quoted as the desktop-entry rules say: '"', '`', '$' and '\'
// escaped inside double quotes, '%' doubled. Returns false for an argument no Exec key can hold
// (a line break or a NUL).
[[nodiscard]] bool QuoteExecArgument(std::string_view argument, std::string& out);

// A file-name-safe id of a name: its ASCII letters and digits in lower case with '-' for runs of
// anything else, at most 32 of them, then '-' and a hash of the whole name, so two names never
// share an id.
std::string NameId(std::string_view name);

// The desktop entry of an item: `exec` is already a whole Exec value (see QuoteExecArgument).
std::string ItemEntry(std::string_view title, std::string_view exec, std::string_view icon,
                      std::string_view group);
// The directory entry that names a submenu.
std::string DirectoryEntry(std::string_view group);
// A merged menu file: the submenu `group` under Applications, shown with `directoryFile`,
// holding the desktop entries `items` (file names).
std::string MenuFile(std::string_view group, std::string_view directoryFile,
                     const std::vector<std::string>& items);

}  // namespace orv::xdg
