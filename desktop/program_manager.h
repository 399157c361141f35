#pragma once
// The program manager of this desktop: the bracketed commands of a program group turned into
// freedesktop menu entries.
//
//     ProgramManager pm(folders);
//     pm.Execute("[CreateGroup(Orv)]");
//     pm.Execute("[AddItem(\"/srv/web/0 0systeme/entrees.html\",Web entries)]");
//
// A group is a submenu: a menu file in $XDG_CONFIG_HOME/menus/applications-merged/ that includes
// the group's items by file name, and a directory entry (its name and icon) in
// $XDG_DATA_HOME/desktop-directories/. An item is a desktop entry in $XDG_DATA_HOME/applications/
// that starts the program, or opens the file with xdg-open; it names its group in the key
// X-Orvesta-Group. File names come from the group's name and the item's title, so the same
// commands always touch the same files, and only files of ours are ever removed.
//
// Commands (names in any case): CreateGroup(name[,flag]) creates the group when needed and makes
// it the current one; AddItem(path,title) adds (or replaces) an item of the current group;
// DeleteItem(title) removes one; DeleteGroup(name) removes the group with every item still in it.
// An argument is either written bare (up to the next ',' or ')', blanks around it dropped) or in
// double quotes, which it then cannot contain.

#include <string>
#include <string_view>
#include <vector>

namespace orv {

struct MenuFolders {
    std::string dataHome;    // $XDG_DATA_HOME
    std::string configHome;  // $XDG_CONFIG_HOME
};

// The folders of the environment, as the base-directory rules give them: a variable that is
// unset, empty or not an absolute path stands for $HOME/.local/share resp. $HOME/.config. False
// when that leaves one of them unknown.
[[nodiscard]] bool MenuFoldersFromEnvironment(MenuFolders& out);

class ProgramManager {
public:
    explicit ProgramManager(MenuFolders folders) : m_folders(std::move(folders)) {}

    // Runs one command or several in a row, stopping at the first that fails (malformed,
    // unknown, an item without a current group, a file that cannot be written or is missing).
    // A trailing NUL, as the command text is sent, is allowed.
    [[nodiscard]] bool Execute(std::string_view commands, std::string* error = nullptr);

    // Where a group's and an item's files are.
    std::string MenuPath(const std::string& group) const;
    std::string DirectoryPath(const std::string& group) const;
    std::string ItemPath(const std::string& group, const std::string& title) const;
    // Every item file of the group now present, sorted.
    std::vector<std::string> ItemsOf(const std::string& group) const;

private:
    bool Run(const std::string& name, const std::vector<std::string>& args, std::string* error);
    bool CreateGroup(const std::string& group, std::string* error);
    bool AddItem(const std::string& path, const std::string& title, std::string* error);
    bool DeleteItem(const std::string& title, std::string* error);
    bool DeleteGroup(const std::string& group, std::string* error);
    bool WriteMenu(const std::string& group, std::string* error) const;
    std::string ApplicationsFolder() const;

    MenuFolders m_folders;
    std::string m_current;  // the current group; empty before a CreateGroup
};

}  // namespace orv
