/*
 * Parses bracketed commands and carries them out as changes to files in the menu folders. Execute
 * reads one command at a time and hands it to Run, which selects the action by name and argument
 * count. The item files on disk are the only record of what a group holds: after each change
 * WriteMenu lists them again and rewrites the menu from that list. Between commands only m_current
 * is kept; CreateGroup sets it, and AddItem and DeleteItem need it.
 */
#include "program_manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "atomic_file.h"
#include "desktop_entry.h"

namespace orv {

namespace {

// Part of the file names on disk and of the search in ItemsOf; with another prefix, existing
// groups would no longer be found.
constexpr std::string_view kPrefix = "orvesta-";
constexpr std::string_view kItemSuffix = ".desktop";
// An item file of ours is a few hundred bytes; the group key is looked for in this much.
constexpr std::size_t kMaxItemFile = 64 * 1024;

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed since tolower is undefined for negative values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string BaseFolder(const char* variable, const char* home, const char* below) {
    const char* value = std::getenv(variable);
    // Testing the first character rejects an empty value and a relative path at once. An empty
    // result means that no absolute folder could be formed.
    if (value && value[0] == '/') return value;
    if (home && home[0] == '/') return std::string(home) + below;
    return {};
}

bool MakeFolders(const std::string& path, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // create_directories also returns false when the folder already exists, so success is judged
    // by ec and by what is at the path afterwards.
    if (ec || !std::filesystem::is_directory(path, ec)) {
        SetError(error, "cannot create " + path + (ec ? ": " + ec.message() : std::string{}));
        return false;
    }
    return true;
}

bool WriteFile(const std::string& path, std::string_view contents, std::string* error) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return MakeFolders(folder, error) && WriteFileAtomically(path, contents, error);
}

// --- the command language ---

void SkipBlanks(std::string_view text, std::size_t& i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
}

struct Command {
    std::string name;
    std::vector<std::string> args;
};

// Reads "[Name(arg,...)]" at `i`; false when the text there is no command.
bool ParseCommand(std::string_view text, std::size_t& i, Command& out) {
    // The position i moves along even when parsing fails, so after false it points somewhere
    // inside the bad command. As an example, [AddItem("/a, b.html", Web page )] gives the name
    // AddItem and the arguments "/a, b.html" and "Web page".
    SkipBlanks(text, i);
    if (i >= text.size() || text[i] != '[') return false;
    ++i;
    SkipBlanks(text, i);
    const std::size_t nameStart = i;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) ++i;
    out.name = std::string(text.substr(nameStart, i - nameStart));
    SkipBlanks(text, i);
    if (out.name.empty() || i >= text.size() || text[i] != '(') return false;
    ++i;
    out.args.clear();
    SkipBlanks(text, i);
    // Only "()" gives an empty list; "(,)" gives two empty arguments.
    if (i < text.size() && text[i] == ')') {
        ++i;
    } else {
        while (true) {
            SkipBlanks(text, i);
            std::string arg;
            if (i < text.size() && text[i] == '"') {
                // Everything up to the next quote is taken as it is, commas, parentheses and
                // blanks included; there is no escape character.
                const std::size_t close = text.find('"', i + 1);
                if (close == std::string_view::npos) return false;
                arg = std::string(text.substr(i + 1, close - i - 1));
                i = close + 1;
                SkipBlanks(text, i);
            } else {
                const std::size_t end = text.find_first_of(",)", i);
                if (end == std::string_view::npos) return false;
                std::string_view bare = text.substr(i, end - i);
                while (!bare.empty() && (bare.back() == ' ' || bare.back() == '\t')) bare.remove_suffix(1);
                arg = std::string(bare);
                // The ',' or ')' itself is left for the checks below, which serve both kinds of
                // argument.
                i = end;
            }
            out.args.push_back(std::move(arg));
            if (i >= text.size()) return false;
            if (text[i] == ')') {
                ++i;
                break;
            }
            // Catches text after a closing quote, as in ("a"b).
            if (text[i] != ',') return false;
            ++i;
        }
    }
    SkipBlanks(text, i);
    if (i >= text.size() || text[i] != ']') return false;
    // Leaves i just behind the ']', where Execute looks for the next command.
    ++i;
    return true;
}

// The program itself is started; any other file is opened with the desktop's own choice.
bool ExecFor(const std::string& path, std::string& exec) {
    std::string quoted;
    if (!xdg::QuoteExecArgument(path, quoted)) return false;
    struct stat st {};
    // The test for a regular file is needed because folders usually have the execute bit too. The
    // choice is made when the item is added and stays in its entry; a path that does not exist
    // gets xdg-open.
    const bool program = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    exec = program ? quoted : "xdg-open " + quoted;
    return true;
}

std::string IconFor(const std::string& path) {
    const std::string ext = std::filesystem::path(path).extension().string();
    if (EqualsNoCase(ext, ".html") || EqualsNoCase(ext, ".htm")) return "text-html";
    if (EqualsNoCase(ext, ".txt")) return "text-x-generic";
    return "folder-remote";  // the program: it keeps folders in step with servers
}

}  // namespace

bool MenuFoldersFromEnvironment(MenuFolders& out) {
    const char* home = std::getenv("HOME");
    out.dataHome = BaseFolder("XDG_DATA_HOME", home, "/.local/share");
    out.configHome = BaseFolder("XDG_CONFIG_HOME", home, "/.config");
    return !out.dataHome.empty() && !out.configHome.empty();
}

std::string ProgramManager::ApplicationsFolder() const {
    return m_folders.dataHome + "/applications";
}

std::string ProgramManager::MenuPath(const std::string& group) const {
    return m_folders.configHome + "/menus/applications-merged/" + std::string(kPrefix) + xdg::NameId(group) + ".menu";
}

std::string ProgramManager::DirectoryPath(const std::string& group) const {
    return m_folders.dataHome + "/desktop-directories/" + std::string(kPrefix) + xdg::NameId(group) + ".directory";
}

// The path depends only on the group and the title, so adding an item with the same title again
// overwrites its file.
std::string ProgramManager::ItemPath(const std::string& group, const std::string& title) const {
    return ApplicationsFolder() + "/" + std::string(kPrefix) + xdg::NameId(group) + "-" + xdg::NameId(title) +
           std::string(kItemSuffix);
}

// A file counts as an item of the group only when it carries the group's key: a file of the
// user's that happens to share our prefix is never listed, and so never removed.
std::vector<std::string> ProgramManager::ItemsOf(const std::string& group) const {
    const std::string prefix = std::string(kPrefix) + xdg::NameId(group) + "-";
    const std::string keyLine = std::string(xdg::kGroupKey) + "=" + xdg::EscapeValue(group) + "\n";
    std::vector<std::string> items;
    std::error_code ec;
    // A missing folder sets ec and gives an empty list, and an error on the way ends the list
    // early; neither is reported to the caller.
    for (std::filesystem::directory_iterator it(ApplicationsFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(kItemSuffix)) continue;
        std::string text;
        if (!ReadFilePrefix(it->path().string(), kMaxItemFile, text)) continue;
        // The newlines on both sides make the whole line match: the group "Web" does not pick up
        // an item whose line names "Web tools".
        if (text.find("\n" + keyLine) != std::string::npos) items.push_back(name);
    }
    // Directory order is unspecified; sorting gives the same menu text for the same items.
    std::sort(items.begin(), items.end());
    return items;
}

bool ProgramManager::WriteMenu(const std::string& group, std::string* error) const {
    // The menu refers to the directory entry by its bare file name, without the folder.
    const std::string directory = std::filesystem::path(DirectoryPath(group)).filename().string();
    return WriteFile(MenuPath(group), xdg::MenuFile(group, directory, ItemsOf(group)), error);
}

bool ProgramManager::CreateGroup(const std::string& group, std::string* error) {
    if (group.empty()) {
        SetError(error, "a group needs a name");
        return false;
    }
    // For a group that already exists this rewrites both files and keeps its items, since
    // WriteMenu lists those present. The current group changes only once both files are written;
    // after a failure the previous one stays current.
    if (!WriteFile(DirectoryPath(group), xdg::DirectoryEntry(group), error) || !WriteMenu(group, error)) return false;
    m_current = group;
    return true;
}

bool ProgramManager::AddItem(const std::string& path, const std::string& title, std::string* error) {
    if (m_current.empty()) {
        SetError(error, "no current group");
        return false;
    }
    std::string exec;
    if (path.empty() || title.empty() || !ExecFor(path, exec)) {
        SetError(error, "an item needs a path and a title a desktop entry can hold");
        return false;
    }
    const std::string entry = xdg::ItemEntry(title, exec, IconFor(path), m_current);
    // The entry has to be on disk before WriteMenu, which would otherwise leave it out of the
    // menu. If only the menu fails, the entry file remains.
    return WriteFile(ItemPath(m_current, title), entry, error) && WriteMenu(m_current, error);
}

bool ProgramManager::DeleteItem(const std::string& title, std::string* error) {
    if (m_current.empty()) {
        SetError(error, "no current group");
        return false;
    }
    const std::string path = ItemPath(m_current, title);
    const std::string name = std::filesystem::path(path).filename().string();
    const std::vector<std::string> items = ItemsOf(m_current);
    // Looking in the list instead of testing whether the file exists makes sure that it carries
    // the group's key.
    if (std::find(items.begin(), items.end(), name) == items.end()) {
        SetError(error, "no item \"" + title + "\" in " + m_current);
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        SetError(error, "cannot remove " + path);
        return false;
    }
    return WriteMenu(m_current, error);
}

bool ProgramManager::DeleteGroup(const std::string& group, std::string* error) {
    bool found = false;
    bool ok = true;
    for (const std::string& name : ItemsOf(group)) {
        found = true;
        // With ok at the end, unlink still runs after an earlier failure, so as many files as
        // possible go.
        ok = ::unlink((ApplicationsFolder() + "/" + name).c_str()) == 0 && ok;
    }
    for (const std::string& path : {MenuPath(group), DirectoryPath(group)}) {
        // A file that is already gone is no failure, which lets a half-removed group be deleted
        // again. A single removed file is enough for the group to count as found.
        if (::unlink(path.c_str()) == 0) found = true;
        else if (errno != ENOENT) ok = false;
    }
    // Without this, a following AddItem would write files for the deleted group.
    if (m_current == group) m_current.clear();
    if (!found) SetError(error, "no group " + group);
    else if (!ok) SetError(error, "cannot remove every file of " + group);
    return found && ok;
}

bool ProgramManager::Run(const std::string& name, const std::vector<std::string>& args, std::string* error) {
    // The argument count is part of the match: it guards the args[0] and args[1] below, and a
    // known name with a wrong count ends as an unknown command.
    const auto is = [&](std::string_view command, std::size_t least, std::size_t most) {
        return EqualsNoCase(name, command) && args.size() >= least && args.size() <= most;
    };
    if (is("CreateGroup", 1, 2)) return CreateGroup(args[0], error);
    // Further arguments (icon, position, working folder) mean nothing to a freedesktop menu.
    if (is("AddItem", 2, 8)) return AddItem(args[0], args[1], error);
    if (is("DeleteItem", 1, 1)) return DeleteItem(args[0], error);
    if (is("DeleteGroup", 1, 2)) return DeleteGroup(args[0], error);
    SetError(error, "unknown command " + name + " with " + std::to_string(args.size()) + " arguments");
    return false;
}

bool ProgramManager::Execute(std::string_view commands, std::string* error) {
    while (!commands.empty() && commands.back() == '\0') commands.remove_suffix(1);
    std::size_t i = 0;
    bool any = false;
    while (true) {
        SkipBlanks(commands, i);
        if (i >= commands.size()) break;
        Command command;
        // Commands are run as they are read, so those before a malformed or failing one have
        // already taken effect and are not undone.
        if (!ParseCommand(commands, i, command)) {
            SetError(error, "malformed command: " + std::string(commands));
            return false;
        }
        if (!Run(command.name, command.args, error)) return false;
        any = true;
    }
    // Text with nothing but blanks or NULs counts as a failure.
    if (!any) SetError(error, "no command");
    return any;
}

}  // namespace orv
