#pragma once
// The program group made at installation and removed by the uninstall command: the read-me file
// of the system folder, the entries page and the program, in the desktop's menu.
//
// Each step talks to the program manager (program_manager.h) in its bracketed commands, as a
// separate exchange; what failed comes back as the messages to show, in order. A desktop whose
// menu folders cannot be written is a program manager that does not answer.

#include <string>
#include <string_view>
#include <vector>

#include "program_manager.h"

namespace orv {

// The exchange's own messages; they are in English only, outside the numbered texts.
inline constexpr std::string_view kMessageExchangeInit = "DDEML Initialization Failure";
inline constexpr std::string_view kMessageTransaction = "DdeClientTransaction Failed";
inline constexpr std::string_view kMessageMenuEntries = "unable to update main menu entries";
// "OK - I erase all external files but you must erase yourself the installation folder ..."
inline constexpr int kTextUninstalled = 664;
inline constexpr std::size_t kMaxGroupItems = 50;

struct GroupItem {
    std::string path;
    std::string title;
};

struct ProgramGroupSpec {
    std::string name;
    std::vector<GroupItem> items;
};

// The group in the current language: its name (text 748), the files of the system folder below
// `root` that texts 747, 749, 750, ... name, and last the program file `programPath` (text 57344).
ProgramGroupSpec CurrentProgramGroup(const std::string& root, const std::string& programPath);

// The command texts of each step, in the order they are sent.
std::vector<std::string> GroupStepCommands(bool create, const ProgramGroupSpec& group);
std::vector<std::string> ItemsStepCommands(bool create, const ProgramGroupSpec& group);

// Creates (group step, then items step) or removes (items step, then group step) the group in
// `folders`, or in the environment's folders when `folders` is null. Returns the messages to
// show; a failed item is passed over without one.
std::vector<std::string> ProgramGroup(bool create, const ProgramGroupSpec& group,
                                      const MenuFolders* folders = nullptr);

}  // namespace orv
