#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "program_group.h"
#include "program_manager.h"
#include "temp_dir.h"
#include "texts.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a command; its exit status and what it printed (both streams).
int RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> RegularFiles(const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (!e.is_directory()) out.push_back(e.path().string());
    return out;
}

// An application root whose name needs quoting in an Exec key, a program file in its system
// folder, and empty menu folders of the fixture's own.
class ProgramGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetLanguage(Language::English);
        dir.Write(kRoot + "/0 0systeme/Orvesta", "#!/bin/sh\n");
        fs::permissions(Program(), fs::perms::owner_all);
        folders = {dir / "data", dir / "config"};
    }
    void TearDown() override { SetLanguage(Language::English); }

    std::string Root() const { return dir / kRoot; }
    std::string Program() const { return Root() + "/0 0systeme/Orvesta"; }
    std::vector<std::string> Ours() const {
        std::vector<std::string> all = RegularFiles(folders.dataHome);
        for (const std::string& f : RegularFiles(folders.configHome)) all.push_back(f);
        return all;
    }

    const std::string kRoot = "web $ites `x` 100% \\o";
    test::TempDir dir;
    MenuFolders folders;
};

TEST_F(ProgramGroupTest, InstallMakesValidEntriesInTheirSubmenu) {
    EXPECT_TRUE(ProgramGroup(true, CurrentProgramGroup(Root(), Program()), &folders).empty());

    ProgramManager pm(folders);
    const std::vector<std::string> items = pm.ItemsOf("Orv");
    ASSERT_EQ(items.size(), 3u);
    const std::string apps = folders.dataHome + "/applications/";
    std::string output;
    for (const std::string& item : items) {
        EXPECT_EQ(RunCommand("desktop-file-validate " + ShellQuote(apps + item), output), 0) << item << "\n" << output;
        EXPECT_EQ(output, "") << item;
    }
    EXPECT_EQ(RunCommand("desktop-file-validate " + ShellQuote(pm.DirectoryPath("Orv")), output), 0) << output;

    const std::string readme = ReadAll(pm.ItemPath("Orv", "About Orvesta install files"));
    EXPECT_NE(readme.find("\nName=About Orvesta install files\n"), std::string::npos);
    // Each of '$', '`', '\' escaped for the Exec key, then '\' doubled for the string value.
    EXPECT_NE(readme.find("\nExec=xdg-open \"" + dir.Path() +
                          "/web \\\\$ites \\\\`x\\\\` 100%% \\\\\\\\o/0 0systeme/Plok AboutThosesFiles.txt\"\n"),
              std::string::npos)
        << readme;
    const std::string program = ReadAll(pm.ItemPath("Orv", "Orvesta"));
    EXPECT_NE(program.find("\nExec=\"" + dir.Path() + "/web"), std::string::npos) << program;  // started itself
    EXPECT_NE(ReadAll(pm.ItemPath("Orv", "Web entries managed by Orvesta")).find("entrees.html\"\n"),
              std::string::npos);

    // The menu file is well-formed and holds the group's name, its directory entry and its items.
    const std::string menu = ReadAll(pm.MenuPath("Orv"));
    EXPECT_EQ(RunCommand("python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " +
                      ShellQuote(pm.MenuPath("Orv")),
                  output),
              0)
        << output;
    EXPECT_NE(menu.find("<Name>Orv</Name>"), std::string::npos);
    EXPECT_NE(menu.find("<Directory>" + fs::path(pm.DirectoryPath("Orv")).filename().string() + "</Directory>"),
              std::string::npos);
    for (const std::string& item : items) EXPECT_NE(menu.find("<Filename>" + item + "</Filename>"), std::string::npos);

    // Installing again replaces the same files.
    EXPECT_TRUE(ProgramGroup(true, CurrentProgramGroup(Root(), Program()), &folders).empty());
    EXPECT_EQ(pm.ItemsOf("Orv"), items);
}

// The items step deletes by title in the language of the uninstall; the group step takes the
// rest, so nothing of ours is left whichever language each was made in.
TEST_F(ProgramGroupTest, UninstallLeavesNothingOfOurs) {
    for (const auto& [install, uninstall] :
         {std::pair{Language::English, Language::English}, std::pair{Language::French, Language::English},
          std::pair{Language::English, Language::French}}) {
        SetLanguage(install);
        EXPECT_TRUE(ProgramGroup(true, CurrentProgramGroup(Root(), Program()), &folders).empty());
        EXPECT_EQ(Ours().size(), 5u);
        SetLanguage(uninstall);
        EXPECT_TRUE(ProgramGroup(false, CurrentProgramGroup(Root(), Program()), &folders).empty());
        EXPECT_EQ(Ours(), std::vector<std::string>{});
    }
}

TEST_F(ProgramGroupTest, FrenchItemsAreNamedAfterTheFrenchFiles) {
    SetLanguage(Language::French);
    const ProgramGroupSpec group = CurrentProgramGroup("/r", "/r/0 0systeme/Orvesta");
    ASSERT_EQ(group.items.size(), 3u);
    EXPECT_EQ(group.name, "Orv");
    EXPECT_EQ(group.items[0].path, "/r/0 0systeme/Plok AProposDesFichiersIci.txt");
    EXPECT_EQ(group.items[1].title, "accès Web et local des entrées gérées par Orvesta");
    EXPECT_EQ(group.items[2].path, "/r/0 0systeme/Orvesta");
    EXPECT_EQ(ItemsStepCommands(false, group)[1], "[DeleteItem(\"A propos des fichiers d'installation d'Orvesta\")]");
    EXPECT_EQ(GroupStepCommands(true, group), std::vector<std::string>{"[CreateGroup(Orv,1)]"});
}

// Menu folders that cannot be written are a program manager that does not answer: the
// messages of both steps, and the installation goes on.
TEST_F(ProgramGroupTest, UnwritableFoldersGiveTheTransactionMessages) {
    dir.Write("blocked", "a file, not a folder");
    const MenuFolders blocked{dir / "blocked/data", dir / "blocked/config"};
    const ProgramGroupSpec group = CurrentProgramGroup(Root(), Program());
    EXPECT_EQ(ProgramGroup(true, group, &blocked),
              (std::vector<std::string>{std::string(kMessageTransaction), std::string(kMessageMenuEntries)}));
    EXPECT_EQ(ProgramGroup(false, group, &blocked),
              (std::vector<std::string>{std::string(kMessageMenuEntries), std::string(kMessageTransaction)}));
}

TEST_F(ProgramGroupTest, NoMenuFoldersInTheEnvironment) {
    const auto keep = [](const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto home = keep("HOME"), data = keep("XDG_DATA_HOME"), config = keep("XDG_CONFIG_HOME");
    ::unsetenv("HOME");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: does not count
    ::unsetenv("XDG_CONFIG_HOME");
    MenuFolders found;
    const bool any = MenuFoldersFromEnvironment(found);
    const std::vector<std::string> messages = ProgramGroup(true, CurrentProgramGroup(Root(), Program()));
    ::setenv("XDG_DATA_HOME", (dir / "d").c_str(), 1);
    ::setenv("HOME", (dir / "h").c_str(), 1);
    const bool fromHome = MenuFoldersFromEnvironment(found);
    for (const auto& [name, value] : {std::pair{"HOME", home}, std::pair{"XDG_DATA_HOME", data},
                                      std::pair{"XDG_CONFIG_HOME", config}}) {
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    EXPECT_FALSE(any);
    EXPECT_EQ(messages, std::vector<std::string>{std::string(kMessageExchangeInit)});
    EXPECT_TRUE(fromHome);
    EXPECT_EQ(found.dataHome, dir / "d");
    EXPECT_EQ(found.configHome, dir / "h/.config");
}

TEST_F(ProgramGroupTest, CommandLanguage) {
    dir.Write("doc.txt", "x");
    const std::string doc = dir / "doc.txt";
    const struct {
        std::string commands;
        bool ok;
    } cases[] = {
        {"[AddItem(\"" + doc + "\",T)]", false},  // no current group yet
        {std::string("[CreateGroup(G)]\0", 17), true},             // the terminating zero is allowed
        {" [ createGROUP ( G ) ] [AddItem(\"" + doc + "\", Title, with comma)]", true},
        {"[AddItem(" + doc + ",Bare path)]", true},
        {"[AddItem(\"" + doc + "\")]", false},  // no title
        {"[CreateGroup(G)", false},
        {"[CreateGroup G]", false},
        {"[Reload(G)]", false},
        {"", false},
        {"[DeleteItem(\"no such title\")]", false},
        {"[DeleteItem(Title)]", true},
        {"[DeleteItem(Title)]", false},  // already gone
    };
    ProgramManager pm(folders);
    for (const auto& c : cases) EXPECT_EQ(pm.Execute(c.commands), c.ok) << c.commands;
    EXPECT_EQ(pm.ItemsOf("G"), std::vector<std::string>{fs::path(pm.ItemPath("G", "Bare path")).filename().string()});
    // The comma ends the bare title: the rest is the further arguments an item may have.
    EXPECT_FALSE(fs::exists(pm.ItemPath("G", "Title, with comma")));
}

// A file of the user's that looks like ours but does not name the group is never removed.
TEST_F(ProgramGroupTest, DeleteGroupRemovesOnlyItsOwnFiles) {
    ProgramManager pm(folders);
    ASSERT_TRUE(pm.Execute("[CreateGroup(G)][AddItem(\"/bin/sh\",Shell)]"));
    const std::string item = pm.ItemPath("G", "Shell");
    const std::string lookalike = item.substr(0, item.size() - 8) + "-mine.desktop";
    dir.Write(lookalike.substr(dir.Path().size() + 1), "[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n");
    ASSERT_TRUE(pm.Execute("[DeleteGroup(G)]"));
    EXPECT_EQ(Ours(), std::vector<std::string>{lookalike});
    EXPECT_FALSE(pm.Execute("[DeleteGroup(G)]"));  // nothing of it left
}

}  // namespace
}  // namespace orv
