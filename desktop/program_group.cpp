/*
 * Reads the group's name and items from numbered texts, turns them into bracketed commands and
 * runs these in two exchanges. Each exchange connects to a ProgramManager of its own, so the
 * current group does not carry over from one to the other. ProgramGroup picks the order of the two
 * and collects the messages for what failed.
 */
#include "program_group.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "texts.h"

namespace orv {

namespace {

constexpr int kTextItemCount = 747;
constexpr int kTextGroupName = 748;
constexpr int kTextFirstItem = 749;  // file name; its title follows, then the next pair
constexpr int kTextProgramTitle = 57344;

int ItemCount() {
    const std::string text = LoadText(kTextItemCount);
    int n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    (void)end;
    // Text that does not start with a number, or whose number overflows an int, counts as no
    // items; "12 files" counts as 12.
    if (ec != std::errc{} || n < 0) return 0;
    // One place is kept for the program itself.
    return std::min(n, static_cast<int>(kMaxGroupItems) - 1);
}

// One exchange: a program manager is reached when the environment names the menu folders.
std::optional<ProgramManager> Connect(const MenuFolders* folders) {
    if (folders) return ProgramManager(*folders);
    MenuFolders found;
    if (!MenuFoldersFromEnvironment(found)) return std::nullopt;
    return ProgramManager(found);
}

}  // namespace

ProgramGroupSpec CurrentProgramGroup(const std::string& root, const std::string& programPath) {
    ProgramGroupSpec group;
    group.name = LoadText(kTextGroupName);
    const int n = ItemCount();
    // Item 0 takes texts 749 and 750, item 1 takes 751 and 752, and so on.
    for (int i = 0; i < n; ++i)
        group.items.push_back({root + "/0 0systeme/" + LoadText(kTextFirstItem + 2 * i),
                               LoadText(kTextFirstItem + 1 + 2 * i)});
    group.items.push_back({programPath, LoadText(kTextProgramTitle)});
    return group;
}

std::vector<std::string> GroupStepCommands(bool create, const ProgramGroupSpec& group) {
    return {create ? "[CreateGroup(" + group.name + ",1)]" : "[DeleteGroup(" + group.name + ")]"};
}

std::vector<std::string> ItemsStepCommands(bool create, const ProgramGroupSpec& group) {
    // Sent for removal too: a new ProgramManager has no current group, and DeleteItem fails
    // without one.
    std::vector<std::string> commands{"[CreateGroup(" + group.name + ")]"};
    for (const GroupItem& item : group.items)
        commands.push_back(create ? "[AddItem(\"" + item.path + "\"," + item.title + ")]"
                                  : "[DeleteItem(\"" + item.title + "\")]");
    return commands;
}

std::vector<std::string> ProgramGroup(bool create, const ProgramGroupSpec& group, const MenuFolders* folders) {
    std::vector<std::string> messages;
    const auto groupStep = [&] {
        std::optional<ProgramManager> pm = Connect(folders);
        if (!pm) {
            messages.emplace_back(kMessageExchangeInit);
            return;
        }
        if (!pm->Execute(GroupStepCommands(create, group).front())) messages.emplace_back(kMessageTransaction);
    };
    const auto itemsStep = [&] {
        std::optional<ProgramManager> pm = Connect(folders);
        // No message here, because the group step meets the same failure and reports it.
        if (!pm) return;
        const std::vector<std::string> commands = ItemsStepCommands(create, group);
        if (!pm->Execute(commands.front())) messages.emplace_back(kMessageMenuEntries);
        // If the group command failed, these fail as well, so its one message stands for them all.
        for (std::size_t i = 1; i < commands.size(); ++i) (void)pm->Execute(commands[i]);
    };
    if (create) {
        groupStep();
        itemsStep();
    } else {
        // The items step must come first here: its CreateGroup writes the menu and directory files
        // again, which would bring back a group already deleted.
        itemsStep();
        groupStep();
    }
    return messages;
}

}  // namespace orv
