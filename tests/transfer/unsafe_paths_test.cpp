// Names that hold '\' are names, not paths, in both directions; and whatever a node path holds,
// no operation reaches outside the local folder or above the remote root.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_site.h"
#include "ftp_client.h"
#include "recording_observer.h"
#include "safe_path.h"
#include "scripted_far_side.h"
#include "snapshot.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_worker.h"
#include "server_site.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Exists;
using enginetest::Slurp;
using test::ServerKind;
using test::TestServer;

constexpr std::int64_t kOld = 1600000000;

TEST(PathGuard, SidesOfASitePath) {
    const struct {
        const char* site;
        const char* far;   // nullptr: refused
        const char* here;  // below "/l", nullptr: refused
    } cases[] = {
        {"a/b.htm", "a/b.htm", "/l/a/b.htm"},
        {"..\\x", "..\\x", "/l/..\\x"},
        {"x.noext", "x", "/l/x.noext"},
        {"", nullptr, "/l"},
        {"../x", nullptr, nullptr},
        {"a/../../x", nullptr, nullptr},
        {"/etc/passwd", nullptr, nullptr},
        {"a//b", nullptr, nullptr},
        {"a/./b", nullptr, nullptr},
        {"a/", nullptr, nullptr},
        {"a/..", nullptr, nullptr},
        {"...lnk", nullptr, "/l/...lnk"},  // its far path is ".."
        {"d/..lnk", nullptr, "/l/d/..lnk"},
        {".lnk", nullptr, "/l/.lnk"},
        {".noext", nullptr, "/l/.noext"},
    };
    for (const auto& c : cases) {
        std::string far = "untouched";
        EXPECT_EQ(GuardedPath(PathSide::Far, c.site, "/l", true, far), c.far != nullptr) << c.site;
        EXPECT_EQ(far, c.far ? c.far : "untouched") << c.site;
        std::string here = "untouched";
        EXPECT_EQ(GuardedPath(PathSide::Here, c.site, "/l", true, here), c.here != nullptr) << c.site;
        EXPECT_EQ(here, c.here ? c.here : "untouched") << c.site;
    }
    std::string out;
    EXPECT_FALSE(GuardedPath(PathSide::Here, "a.htm", "", false, out));  // no local side
    EXPECT_TRUE(GuardedPath(PathSide::Here, "a.htm", "/l/", false, out));
    EXPECT_EQ(out, "/l/a.htm");
}

// Nodes made by hand with paths no check would let through: every operation on them is refused
// before it reaches either side, and the run fails.
TEST(PathGuard, EveryOperationOnAnUnsafePathIsRefusedAndTouchesNothing) {
    const struct {
        const char* path;
        bool hereRefused;  // the far side refuses them all
    } paths[] = {{"../x", true}, {"/x", true}, {"d//x", true}, {"...lnk", false}};
    const struct {
        std::int32_t code;
        std::int32_t side;
        bool folder;
    } ops[] = {
        {OP_ERASE_FILE, SIDE_FAR, false},     {OP_ERASE_FILE, SIDE_HERE, false},
        {OP_REMOVE_FOLDER, SIDE_FAR, true},   {OP_REMOVE_FOLDER, SIDE_HERE, true},
        {OP_CREATE_FOLDER, SIDE_FAR, true},   {OP_CREATE_FOLDER, SIDE_HERE, true},
        {OP_COPY_FILE, SIDE_FAR, false},      {OP_COPY_FILE, SIDE_HERE, false},
        {OP_LIST_FOLDER, 0, true},            {OP_INFO, 0, false},
        {OP_RENAME, 0, false},
    };
    for (const auto& p : paths) {
        for (const auto& op : ops) {
            const bool hereSide = (op.code == OP_ERASE_FILE || op.code == OP_REMOVE_FOLDER ||
                                   op.code == OP_CREATE_FOLDER) &&
                                  op.side == SIDE_HERE;
            if (hereSide && !p.hereRefused) continue;
            SCOPED_TRACE(std::string(p.path) + " op " + std::to_string(op.code) + " side " +
                         std::to_string(op.side));
            auto script = std::make_shared<enginetest::FarScript>();
            EngineSite site(std::make_shared<enginetest::ScriptedFarSides>(script));
            site.entry.serverUrl = "ftp.example.org";
            site.dir.Write("x", "keep");       // what "../x" names from the local folder
            site.dir.MakeDir("x-folder");
            site.dir.Write("here/ok.htm", "ok");
            site.Load();
            const NodeFlags both = NF_HERE | NF_FAR;
            std::unique_ptr<memofik> made;
            if (op.folder)
                made = std::make_unique<memodir>(4, site.root.get(), p.path, both | NF_FOLDER, 0, 0, 0.0, 0.0);
            else
                made = std::make_unique<memofik>(site.root.get(), p.path, both, kOld, kOld, 4.0, 4.0);
            memofik* node = made.get();
            site.root->AppendChild(std::move(made));
            site.stack.Clear();
            if (op.code == OP_RENAME) {
                (void)site.stack.Push(node, 0, OP_RENAME);
                (void)site.stack.Push(site.Node("ok.htm"), 0, OP_RENAME);
            } else {
                (void)site.stack.Push(node, op.side, op.code);
            }
            const TransferResult result = site.runner->Run(site.Target(), 1);
            EXPECT_FALSE(result.ok);
            std::vector<std::string> calls = script->Calls();
            calls.erase(std::remove_if(calls.begin(), calls.end(),
                                       [](const std::string& call) {
                                           return call.rfind("connect", 0) == 0 || call == "handle closed";
                                       }),
                        calls.end());
            EXPECT_TRUE(calls.empty()) << calls.front();
            EXPECT_EQ(Slurp(site.dir / "x"), "keep");
            EXPECT_TRUE(fs::is_directory(site.dir / "x-folder"));
            EXPECT_NE(site.LogText().find(FormatText(LoadText(kTextPathRefused), p.path)), std::string::npos)
                << site.LogText();
        }
    }
}

// A local "a\b.htm" beside a real "a/b.htm": each is sent as what it is.
TEST(BackslashNamesEmulated, ALocalNameWithABackslashIsSentUnderThatName) {
    EngineSite site;
    site.dir.Write("here/a\\b.htm", "flat");
    site.dir.Write("here/a/b.htm", "nested");
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    EXPECT_EQ(Slurp(site.Far("a\\b.htm")), "flat");
    EXPECT_EQ(Slurp(site.Far("a/b.htm")), "nested");
    // The next update finds nothing to do.
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    EXPECT_EQ(site.Node("a\\b.htm")->State(), ST_FILE_OK);
    EXPECT_EQ(site.Node("a/b.htm")->State(), ST_FILE_OK);
}

// A server name "..\x" stays a name of the listed folder: fetched beside the others.
TEST(BackslashNamesEmulated, AServerNameWithABackslashIsFetchedInsideTheLocalFolder) {
    EngineSite site;
    site.dir.Write("far/..\\x", "far");
    site.dir.Write("x", "keep");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    memofik* node = site.Node("..\\x");
    ASSERT_NE(node, nullptr) << site.LogText();
    node->SetImport(true);
    FullRefresh(*site.root, false);
    ASSERT_EQ(node->State(), ST_IMPORT);
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    EXPECT_EQ(Slurp(site.Here("..\\x")), "far");
    EXPECT_EQ(Slurp(site.dir / "x"), "keep");
}

class BackslashNamesOnServers : public enginetest::ServerSite, public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        std::string why;
        if (!Start(GetParam(), {}, why)) GTEST_SKIP() << why;
    }
    // Anywhere on the server's disk, also outside the remote root.
    void Put(const fs::path& path, const std::string& bytes) {
        test::WriteFile(path, bytes);
        m_server->Adopt(path);
    }
};

// pyftpdlib answers MLSD, vsftpd LIST: both listings keep the names whole, the snapshot keeps
// them, an upload and a download keep the name, an erasure stays inside the remote root.
TEST_P(BackslashNamesOnServers, ListFetchEraseAndKeepTheNames) {
    EngineSite& site = *m_site;
    Put(Remote("..\\x"), "far-only");
    Put(Remote("a\\b.htm"), "fetch me");
    Put(m_server->Site() / ".." / "x", "keep");  // what "../x" names from the remote root
    site.dir.Write("here/up\\load.htm", "sent");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    ASSERT_NE(site.Node("..\\x"), nullptr) << site.LogText();
    memofik* page = site.Node("a\\b.htm");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->m_parent, site.root.get());

    std::string bytes;
    ASSERT_TRUE(EncodeSnapshot(*site.root, bytes));
    SnapshotReadResult read = ReadSnapshotBytes(bytes, site.rules);
    ASSERT_FALSE(read.failed) << read.error;
    EXPECT_NE(read.root->FindByPath("..\\x"), nullptr);
    EXPECT_NE(read.root->FindByPath("a\\b.htm"), nullptr);

    page->SetImport(true);
    FullRefresh(*site.root, false);
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    EXPECT_EQ(Slurp(site.Here("a\\b.htm")), "fetch me");
    EXPECT_EQ(test::ReadFile(Remote("up\\load.htm")), "sent");
    EXPECT_FALSE(Exists(site.dir / "a"));
    EXPECT_FALSE(fs::exists(Remote("..\\x")));  // far only: erased, under its own name
    EXPECT_EQ(Slurp(m_server->Site() / ".." / "x"), "keep");
}

// A line the parser cannot use (here a name with a control character) is counted in the log.
TEST_P(BackslashNamesOnServers, SkippedListingLinesAreCountedInTheLog) {
    if (GetParam() != ServerKind::Pyftpdlib) GTEST_SKIP() << "vsftpd prints '?' for such bytes";
    Put(Remote("bad\x01name"), "x");
    Put(Remote("good"), "x");
    test::RecordingObserver observer;
    FtpClient client(&observer);
    FtpError err;
    FtpServerAddress where;
    ASSERT_TRUE(ParseServerUrl("ftp://127.0.0.1:" + std::to_string(m_server->Port()), &where));
    ASSERT_TRUE(client.Connect(where, &err) && client.Login(m_server->User(), m_server->Password(), &err))
        << err.text;
    std::vector<FindRecord> entries;
    ASSERT_TRUE(client.List("site", &entries, &err)) << err.text;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "good");
    EXPECT_NE(observer.Log().find(FormatText(LoadText(kTextListingLinesSkipped), "1")), std::string::npos)
        << observer.Log();
}

INSTANTIATE_TEST_SUITE_P(Servers, BackslashNamesOnServers,
                         ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& p) {
                             return p.param == ServerKind::Pyftpdlib ? std::string("pyftpdlib")
                                                                     : std::string("vsftpd");
                         });

}  // namespace
}  // namespace orv
