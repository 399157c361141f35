// The same runs as in local emulation, against real FTP servers on 127.0.0.1.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine_site.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_session.h"
#include "transfer_worker.h"
#include "server_site.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;
using test::ServerKind;
using test::TestServer;

// Drives the transfer engine against a live FTP server and checks the outcome in that server's own
// folder on disk, for two server programs in turn. A test writes local files and, through
// PutRemote, server files, then calls Load so that the tree knows the local side. Where the server
// holds files from the start, ReadFarListing must follow before the tree can compare both sides.
// UpdateAll or a hand-filled stack then does the transfer, and the node states, the log and the
// files show whether it worked.
constexpr std::int64_t kOld = 1600000000;
constexpr std::int64_t kNew = 1700000000;

class EngineFtp : public enginetest::ServerSite, public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        std::string why;
        // A skip in SetUp keeps the test body from running, which matters because each body
        // dereferences m_site at once.
        if (!Start(GetParam(), {}, why)) GTEST_SKIP() << why;
    }
};

TEST_P(EngineFtp, UploadsTheSiteThenOnlyTheChangedFile) {
    EngineSite& site = *m_site;
    // The explicit length 10 keeps the zero byte and the one behind it; without it the string
    // would end after 8 bytes. With the filler the file has 3010 bytes.
    const std::string gif = std::string("GIF89a\r\n\0\x1a", 10) + std::string(3000, '\x80');
    site.dir.Write("here/index.html", "<p>one</p>\n");
    site.dir.Write("here/img/logo.gif", gif);
    site.dir.Write("here/img/deep/notes.txt", "a\nb\n");
    site.dir.SetTime("here/index.html", kOld);
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    EXPECT_EQ(Slurp(Remote("img/logo.gif")), gif);  // binary type: byte for byte
    // The ASCII type sends CR LF; a server stores either its own line ends or the wire's.
    const std::string notes = Slurp(Remote("img/deep/notes.txt"));
    EXPECT_TRUE(notes == "a\nb\n" || notes == "a\r\nb\r\n") << notes;
    for (const char* path : {"index.html", "img/logo.gif", "img/deep/notes.txt"})
        EXPECT_EQ(site.Node(path)->State(), ST_FILE_OK) << path;

    site.dir.Write("here/index.html", "<p>two</p>\n");
    // Both versions of the page are 11 bytes long, so the size cannot reveal the change and the
    // later date has to.
    site.dir.SetTime("here/index.html", kNew);
    site.Load();
    TransferResult second = site.UpdateAll();
    ASSERT_TRUE(second.ok) << Log();
    EXPECT_EQ(second.totalBytes, 11);  // only the changed page
    EXPECT_NE(Slurp(Remote("index.html")).find("two"), std::string::npos);
    // The log may be shown to users, so the password must not appear even after successful logins.
    EXPECT_EQ(Log().find(m_server->Password()), std::string::npos);
}

TEST_P(EngineFtp, ListsTheServerAndErasesWhatIsNotHereFoldersLast) {
    EngineSite& site = *m_site;
    PutRemote("old/deeper/page with spaces.htm", "x", kOld);
    PutRemote("keep.gif", "GIF", kOld);
    site.dir.Write("here/keep.gif", "GIF");
    site.dir.SetTime("here/keep.gif", kOld);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << Log();
    memofik* page = site.Node("old/deeper/page with spaces.htm");
    ASSERT_NE(page, nullptr) << Log();
    EXPECT_EQ(page->m_sizeFar, 1);
    EXPECT_EQ(page->State(), ST_ERASE_FAR);
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    // FTP servers normally refuse to remove a folder that still has contents, so this holds if the
    // page went first, then "deeper", then "old".
    EXPECT_FALSE(fs::exists(Remote("old")));
    EXPECT_TRUE(fs::exists(Remote("keep.gif")));
}

TEST_P(EngineFtp, ImportResumesAtTheLocalSize) {
    EngineSite& site = *m_site;
    std::string whole(5000, '\0');
    // The pattern repeats after 256 bytes, and 1000 is no multiple of that. A resume that
    // restarted at byte 0 would therefore put visibly wrong bytes behind the local part.
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<char>(i * 7);
    PutRemote("in/data.bin", whole, kNew);
    site.dir.Write("here/in/data.bin", whole.substr(0, 1000));
    site.dir.SetTime("here/in/data.bin", kOld);
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << Log();
    memofik* node = site.Node("in/data.bin");
    ASSERT_NE(node, nullptr);
    node->SetImport(true);
    node->SetUpdateMode(UM_COMPLETE);
    // The import flag and the mode were set after the listing, so the states have to be computed
    // again before the run.
    FullRefresh(*site.root, false);
    ASSERT_EQ(node->State(), ST_IMPORT);
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    EXPECT_EQ(Slurp(site.Here("in/data.bin")), whole);
    EXPECT_EQ(node->m_sizeHere, 5000);
}

TEST_P(EngineFtp, RenamesOnTheServer) {
    EngineSite& site = *m_site;
    PutRemote("old.gif", "GIF", kOld);
    site.dir.Write("here/new.gif", "GIF");
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << Log();
    // The pair takes the place of the upload and the erasure that the comparison would ask for.
    // The new name is pushed first and the existing one last, so the existing one is on top.
    site.stack.Clear();
    (void)site.stack.Push(site.Node("new.gif"), 0, OP_RENAME);
    (void)site.stack.Push(site.Node("old.gif"), 0, OP_RENAME);
    ASSERT_TRUE(site.RunAndRefresh(1).ok) << Log();
    EXPECT_FALSE(fs::exists(Remote("old.gif")));
    EXPECT_EQ(Slurp(Remote("new.gif")), "GIF");
}

TEST_P(EngineFtp, ConnectionFailures) {
    EngineSite& site = *m_site;
    site.dir.Write("here/a.gif", "GIF");
    site.Load();

    if (GetParam() == ServerKind::Pyftpdlib) {  // vsftpd's user is anonymous: any password goes
        site.entry.password = "wrong-secret";
        TransferResult bad = site.UpdateAll();
        EXPECT_FALSE(bad.ok);
        EXPECT_NE(bad.errorCode, 0);
        EXPECT_EQ(Log().find("wrong-secret"), std::string::npos);
    }

    // With the right password back, the next error can come from the address alone.
    site.entry.password = m_server->Password();
    site.entry.serverUrl = "http://www.example.org/";
    EXPECT_EQ(site.UpdateAll().errorCode, kErrorBadUrl);

    // A good address again, so that the folder is the one thing left to fail. Its leading dot
    // matters: such a root is reported as unreachable, not created.
    site.entry.serverUrl = "127.0.0.1:" + std::to_string(m_server->Port());
    site.entry.subAccountFolder = ".nowhere";
    EXPECT_EQ(site.UpdateAll().errorCode, kErrorRootUnreachable);
}

TEST_P(EngineFtp, EveryRunReusesTheSessionWithItsOwnTimeouts) {
    EngineSite& site = *m_site;
    site.Load();
    site.entry.timeout = 90;
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    CTransferSession* session = CTransferSession::Get(false);
    ASSERT_NE(session, nullptr);
    const CTransferSession::Timeouts t = session->CurrentTimeouts();
    // The entry holds seconds and the session milliseconds: 90 becomes 90000 for each of these
    // waits.
    EXPECT_EQ(t.dataSendMs, 90000);
    EXPECT_EQ(t.controlReceiveMs, 90000);
    EXPECT_EQ(t.controlSendMs, 90000);
    EXPECT_EQ(t.connectMs, 90000);
    EXPECT_EQ(t.connectRetries, 2);

    site.entry.timeout = 30;
    ASSERT_TRUE(site.UpdateAll().ok) << Log();
    // The same pointer means that the second run took over the existing session, and the next
    // check that it still applied its own 30 seconds.
    EXPECT_EQ(CTransferSession::Get(false), session);
    EXPECT_EQ(session->CurrentTimeouts().connectMs, 30000);
    // The notices of the connection reached the log; after the run they reach no one.
    EXPECT_NE(Log().find(FormatText(LoadText(kTextConnecting), "127.0.0.1:")), std::string::npos) << Log();
    const std::size_t logged = site.runner->Log().size();
    // Sent by hand with no run active: a session outlives its runs, so it must not go on reporting
    // to the listener of a finished one.
    session->OnNotice(FtpNoticeInfo{FtpNotice::ResolvingName, "late", nullptr});
    EXPECT_EQ(site.runner->Log().size(), logged);
}

INSTANTIATE_TEST_SUITE_P(Servers, EngineFtp, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const ::testing::TestParamInfo<ServerKind>& p) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // suffixes, and they must differ from each other.
                             return p.param == ServerKind::Pyftpdlib ? std::string("pyftpdlib")
                                                                     : std::string("vsftpd");
                         });

}  // namespace
}  // namespace orv
