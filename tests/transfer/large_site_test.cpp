// Sites with more operations than a command ever held before (8,192): one command runs them all,
// over one login, in local emulation and against a real server; the engine's own pushes (one
// listing per folder) grow the stack the same way.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine_site.h"
#include "parameters_file.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_worker.h"
#include "vasko_doc.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 8300;
constexpr int kPerFolder = 100;

std::string FileName(int i) {
    return "d" + std::to_string(i / kPerFolder) + "/f" + std::to_string(i) + ".gif";
}

std::size_t CountFiles(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

std::size_t Logins(const HeadlessRunner& runner) {
    const std::vector<std::string>& log = runner.Log();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), LoadText(kTextLogin)));
}

TEST(LargeSite, AnUpdateOfMoreThan8192FilesRunsWholeInOneRun) {
    SetLanguage(Language::English);
    enginetest::EngineSite site;
    site.entry.retries = 1;  // a second attempt would hide a run that stopped half-way
    for (int i = 0; i < kFiles; ++i) site.dir.Write("here/" + FileName(i), std::to_string(i));
    site.Load();
    const TransferResult result = site.UpdateAll();
    ASSERT_TRUE(result.ok) << result.errorCode;
    EXPECT_EQ(CountFiles(site.Far("")), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(enginetest::Slurp(site.Far(FileName(kFiles - 1))), std::to_string(kFiles - 1));
    EXPECT_EQ(Logins(*site.runner), 1u);
    EXPECT_TRUE(site.stack.Empty());
}

TEST(LargeSite, AListingThatQueuesMoreThan8192FoldersReachesThemAll) {
    SetLanguage(Language::English);
    enginetest::EngineSite site;
    for (int i = 0; i < kFiles; ++i) site.dir.MakeDir("far/s" + std::to_string(i));
    site.dir.Write("far/s" + std::to_string(kFiles - 1) + "/last.gif", "x");
    site.Load();
    const TransferResult result = site.ReadFarListing();
    ASSERT_TRUE(result.ok) << site.LogText().substr(0, 2000);
    EXPECT_NE(site.Node("s" + std::to_string(kFiles - 1) + "/last.gif"), nullptr);
    EXPECT_NE(site.Node("s0"), nullptr);
}

// The whole way a user takes: the entry on disk, the document, one update command, a real
// server; then the saved snapshot reopens with everything in step.
TEST(LargeSite, OneCommandUploadsMoreThan8192FilesToARealServer) {
    SetLanguage(Language::English);
    std::string why;
    auto server = test::TestServer::Start(test::ServerKind::Pyftpdlib, {}, &why);
    if (!server) GTEST_SKIP() << why;
    enginetest::Sandbox dir;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    dir.MakeDir("root/0 0systeme");
    dir.MakeDir("root/big");
    fs::copy_file(std::string(ORV_SOURCE_DIR) + "/res/system/plok", dir / "root/0 0systeme/plok");
    for (int i = 0; i < kFiles; ++i) dir.Write("here/" + FileName(i), std::to_string(i));
    ConnectionEntry entry;
    entry.name = "big";
    entry.localFolder = dir / "here";
    entry.serverUrl = "127.0.0.1:" + std::to_string(server->Port());
    entry.login = "someone@" + server->User();
    entry.password = server->Password();
    entry.subAccountFolder = "site";
    entry.retries = 1;
    entry.timeout = 30;
    ASSERT_TRUE(SaveParameters(entry, dir / "root"));

    HeadlessRunner runner(std::make_shared<StandardFarSides>(DriveMap{}));
    {
        CVaskoDoc doc(runner, dir / "root", "big", dir / "root/big/plok");
        ASSERT_TRUE(doc.OnOpenDocument());
        memofik* root = doc.Root();
        ASSERT_EQ(doc.UpdateSelection(1, &root), RunOutcome::Ran);
        std::string tail;
        for (std::size_t i = runner.Log().size() > 40 ? runner.Log().size() - 40 : 0; i < runner.Log().size(); ++i)
            tail += runner.Log()[i] + "\n";
        ASSERT_TRUE(doc.LastTransfer().ok) << doc.LastTransfer().errorCode << "\n" << tail;
    }
    EXPECT_EQ(CountFiles(server->Site()), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(test::ReadFile(server->Site() / FileName(kFiles / 2)), std::to_string(kFiles / 2));
    // One login per connection, none again.
    EXPECT_EQ(Logins(runner), static_cast<std::size_t>(entry.options.connections));
    EXPECT_EQ(runner.Messages(), std::vector<int>{});

    // Reopened, the site is in step: nothing to do, no connection.
    const std::size_t logged = runner.Log().size();
    CVaskoDoc doc(runner, dir / "root", "big", dir / "root/big/plok");
    ASSERT_TRUE(doc.OnOpenDocument());
    memofik* root = doc.Root();
    EXPECT_EQ(doc.UpdateSelection(1, &root), RunOutcome::NothingToDo);
    EXPECT_EQ(runner.Log().size(), logged);
}

}  // namespace
}  // namespace orv
