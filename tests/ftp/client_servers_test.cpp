// The FTP client against real servers (pyftpdlib and vsftpd) on the loopback interface.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ftp_client.h"
#include "recording_observer.h"
#include "test_servers.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ServerKind;
using test::TestServer;

// Runs every TEST_P against one server kind at a time, with a fresh server and a fresh client for
// each test. SetUp starts the server, ConnectAndLogin opens the session, and the helpers move
// whole strings over FTP or put files straight on the server's disk. Tests compare the two sides:
// what went over the wire against what lies under Site().
class ServerTest : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        std::string why;
        m_server = TestServer::Start(GetParam(), {}, &why);
        // A null server means this kind could not start here, and why holds the reason. Skipping
        // in SetUp also keeps the test body from running, so the helpers and tests can use
        // m_server without a check.
        if (!m_server) GTEST_SKIP() << why;
        m_ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
    }

    // Ends inside "site", so a relative path in a test names the same file as that path under
    // m_server->Site(). A failed assertion returns from this helper only; the test that called it
    // goes on to its next line.
    void ConnectAndLogin() {
        FtpError err;
        ASSERT_TRUE(m_ftp.Connect({"127.0.0.1", m_server->Port()}, &err)) << err.text;
        ASSERT_TRUE(m_ftp.Login(m_server->User(), m_server->Password(), &err)) << err.text;
        ASSERT_TRUE(m_ftp.ChangeDir("site", &err)) << err.text;
    }

    // Sends bytes to path from offset at on, so for a resumed upload bytes is only the missing
    // tail. An empty string writes nothing but still opens and finishes the transfer. The error
    // text stays in here; callers learn only true or false.
    bool Upload(const std::string& path, TransferType type, const std::string& bytes, std::int64_t at = 0) {
        FtpError err;
        auto up = m_ftp.OpenUpload(path, type, at, &err);
        if (!up) return false;
        // Writes in pieces of at most 1024 bytes, so that a transfer takes several Write calls:
        // 4000 bytes go out as 1024, 1024, 1024 and 928.
        for (std::size_t i = 0; i < bytes.size(); i += 1024) {
            if (!up->Write(bytes.data() + i, std::min<std::size_t>(1024, bytes.size() - i), &err))
                return false;
        }
        // The transfer counts as done only when Finish agrees; writes that all succeeded are not
        // enough.
        return up->Finish(&err);
    }

    bool Download(const std::string& path, TransferType type, std::string* bytes, std::int64_t at = 0) {
        FtpError err;
        auto down = m_ftp.OpenDownload(path, type, at, &err);
        if (!down) return false;
        // Cleared only after the open succeeded, so a refused download leaves the caller's string
        // as it was.
        bytes->clear();
        char chunk[1024];
        // Both 0 and a negative count end the loop. A read that failed is therefore told from the
        // end of the data by the result of Finish below.
        for (long n; (n = down->Read(chunk, sizeof chunk, &err)) > 0;)
            bytes->append(chunk, static_cast<std::size_t>(n));
        return down->Finish(&err);
    }

    // Puts a file on the server's disk without FTP, so a test knows the stored bytes whatever the
    // client's upload does. Adopt comes second because it is given a path that must already have
    // been written.
    void Put(const std::string& name, const std::string& bytes) {
        test::WriteFile(m_server->Site() / name, bytes);
        m_server->Adopt(m_server->Site() / name);
    }

    std::unique_ptr<TestServer> m_server;
    // Must stay declared before m_ftp, which takes its address on construction. Members go in
    // reverse order, so the client is destroyed first, then the log, then the server.
    test::RecordingObserver m_log;
    FtpClient m_ftp{&m_log};
};

// Makes the same bytes on each run: index 0 gives 0, index 1 gives 131, index 7 gives 918 & 0xff =
// 150. The pattern holds all 256 byte values, CR, LF and NUL among them, and repeats only after
// 896 bytes. Neither the 1024-byte pieces nor the resume offset of 1000 is a multiple of that, so
// a lost piece or a wrong offset changes the result.
std::string Binary(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

TEST_P(ServerTest, LoginGoodAndBadNeverShowsThePassword) {
    FtpError err;
    ASSERT_TRUE(m_ftp.Connect({"127.0.0.1", m_server->Port()}, &err)) << err.text;
    // A wrong user on the anonymous-only server, a wrong password on the other.
    const bool anonymousOnly = GetParam() == ServerKind::Vsftpd;
    // Contains the real password, so the search of the log for the real one further down would
    // also find this wrong one.
    const std::string secret = "Wrong-" + m_server->Password();
    EXPECT_FALSE(m_ftp.Login(anonymousOnly ? "nobody-here" : m_server->User(), secret, &err));
    EXPECT_EQ(err.kind, FtpErrorKind::Reply);
    EXPECT_EQ(err.replyCode, 530);
    EXPECT_EQ(err.text.find(secret), std::string::npos);

    ASSERT_TRUE(m_ftp.Connect({"127.0.0.1", m_server->Port()}, &err)) << err.text;
    ASSERT_TRUE(m_ftp.Login(m_server->User(), m_server->Password(), &err)) << err.text;
    // rfind with position 0 matches only at the very start, so the reply text must begin with its
    // code.
    EXPECT_EQ(m_ftp.LoginReplyText().rfind("230", 0), 0u) << m_ftp.LoginReplyText();
    m_ftp.Quit();

    const std::string log = m_log.Log();
    EXPECT_NE(log.find("> PASS ****"), std::string::npos) << log;
    // Seeing the user name proves that the log does record the commands, which gives the
    // password's absence its meaning.
    EXPECT_NE(log.find("> USER " + m_server->User()), std::string::npos) << log;
    EXPECT_EQ(log.find(m_server->Password()), std::string::npos) << log;
    for (const auto& n : m_log.Notices()) EXPECT_EQ(n.info.find(m_server->Password()), std::string::npos);
}

TEST_P(ServerTest, NoticesOfAConnection) {
    ConnectAndLogin();
    m_ftp.Quit();
    std::vector<int> kinds;
    for (const auto& n : m_log.Notices()) kinds.push_back(static_cast<int>(n.kind));
    // The kinds are compared as plain numbers and as a whole list, so an extra, missing, reordered
    // or renumbered notice fails the test.
    EXPECT_EQ(kinds, (std::vector<int>{10, 11, 60, 20, 21, 50, 51, 70}));
    const auto notices = m_log.Notices();
    EXPECT_EQ(notices[0].info, "127.0.0.1");
    EXPECT_EQ(notices[3].info, "127.0.0.1:" + std::to_string(m_server->Port()));
    EXPECT_NE(notices[2].handle, nullptr);
}

TEST_P(ServerTest, FolderAndFileCommands) {
    ConnectAndLogin();
    FtpError err;
    std::string pwd;
    ASSERT_TRUE(m_ftp.PrintDir(&pwd, &err));
    EXPECT_EQ(pwd, "/site");
    ASSERT_TRUE(m_ftp.MakeDir("new dir", &err)) << err.text;
    EXPECT_TRUE(fs::is_directory(m_server->Site() / "new dir"));
    ASSERT_TRUE(Upload("new dir/f.bin", TransferType::Binary, "12345"));
    std::int64_t size = 0;
    ASSERT_TRUE(m_ftp.Size("new dir/f.bin", &size, &err)) << err.text;
    EXPECT_EQ(size, 5);
    std::int64_t when = 0;
    ASSERT_TRUE(m_ftp.ModificationTime("new dir/f.bin", &when, &err)) << err.text;
    // Only a lower bound: the file was written a moment ago, at a time the test does not know
    // exactly.
    EXPECT_GT(when, 1700000000);
    ASSERT_TRUE(m_ftp.Rename("new dir/f.bin", "new dir/g.bin", &err)) << err.text;
    EXPECT_TRUE(fs::exists(m_server->Site() / "new dir" / "g.bin"));
    // The refusal must leave both the folder and the session usable, as the next two commands
    // delete the file and then remove the folder.
    EXPECT_FALSE(m_ftp.RemoveDir("new dir", &err));  // not empty
    ASSERT_TRUE(m_ftp.Delete("new dir/g.bin", &err)) << err.text;
    ASSERT_TRUE(m_ftp.RemoveDir("new dir", &err)) << err.text;
    EXPECT_FALSE(fs::exists(m_server->Site() / "new dir"));

    // A missing path is a refusal (550), and the session goes on.
    struct {
        const char* what;
        // The calls run while the array is being filled, in the order of the rows, and all share
        // err.
        bool ok;
    } missing[] = {
        {"CWD", m_ftp.ChangeDir("missing", &err)},
        {"DELE", m_ftp.Delete("missing.txt", &err)},
        {"RMD", m_ftp.RemoveDir("missing", &err)},
        {"SIZE", m_ftp.Size("missing.txt", &size, &err)},
        {"MDTM", m_ftp.ModificationTime("missing.txt", &when, &err)},
        {"RNFR", m_ftp.Rename("missing.txt", "x.txt", &err)},
    };
    for (const auto& m : missing) {
        EXPECT_FALSE(m.ok) << m.what;
    }
    // Speaks for the last row alone, since err now holds what the Rename left there.
    EXPECT_EQ(err.replyCode, 550);
    EXPECT_EQ(m_ftp.OpenDownload("missing.txt", TransferType::Binary, 0, &err), nullptr);
    // Integer division keeps the first digit, so any 5xx reply passes here, not just 550.
    EXPECT_EQ(err.replyCode / 100, 5);
    ASSERT_TRUE(m_ftp.PrintDir(&pwd, &err)) << err.text;
}

TEST_P(ServerTest, BinaryAndAsciiBytesInBothModes) {
    ConnectAndLogin();
    // 307217 bytes: 300 full pieces in Upload and a last one of 17, so the short end of a transfer
    // is covered too.
    const std::string binary = Binary(300 * 1024 + 17);
    // Mixes both line endings on purpose: a bare LF must gain a CR on the wire, while an existing
    // CR LF must not turn into CR CR LF.
    const std::string text = "line one\nline two\r\nlast\n";
    for (bool passive : {false, true}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        m_ftp.SetPassive(passive);
        ASSERT_TRUE(Upload("b.bin", TransferType::Binary, binary));
        EXPECT_EQ(test::ReadFile(m_server->Site() / "b.bin"), binary);
        std::string back;
        ASSERT_TRUE(Download("b.bin", TransferType::Binary, &back));
        EXPECT_EQ(back, binary);

        ASSERT_TRUE(Upload("t.txt", TransferType::Ascii, text));
        const std::string stored = test::ReadFile(m_server->Site() / "t.txt");
        if (GetParam() == ServerKind::Vsftpd) {
            EXPECT_EQ(stored, "line one\r\nline two\r\nlast\r\n");  // stores the wire bytes: CR LF sent
        } else {
            EXPECT_EQ(stored, "line one\nline two\nlast\n");  // converts the wire's CR LF itself
        }
        // Written straight to disk so that the stored endings are LF for every server; the client
        // must hand back LF as well.
        Put("lf.txt", "x\ny\n");
        ASSERT_TRUE(Download("lf.txt", TransferType::Ascii, &back));
        EXPECT_EQ(back, "x\ny\n");
        EXPECT_EQ(m_ftp.Passive(), passive);
    }
}

TEST_P(ServerTest, ResumeWithRestBothWays) {
    ConnectAndLogin();
    const std::string whole = Binary(5000);
    Put("part.bin", whole.substr(0, 1000));
    // Sends the last 4000 bytes at offset 1000. The file equals whole only if the server kept the
    // first 1000 and added the rest right behind them.
    ASSERT_TRUE(Upload("part.bin", TransferType::Binary, whole.substr(1000), 1000));
    EXPECT_EQ(test::ReadFile(m_server->Site() / "part.bin"), whole);

    std::string rest;
    ASSERT_TRUE(Download("part.bin", TransferType::Binary, &rest, 1000));
    EXPECT_EQ(rest, whole.substr(1000));
}

TEST_P(ServerTest, ListingsAndLookups) {
    const fs::path site = m_server->Site();
    Put("plain.txt", "12345678901");
    Put("file with  spaces.txt", "abc");
    Put(".htaccess", "deny");
    Put("caf\xc3\xa9.txt", "e");
    fs::create_directories(site / "sub" / "deeper");
    m_server->Adopt(site / "sub");
    fs::create_symlink("plain.txt", site / "link-to-plain");
    ConnectAndLogin();

    FtpError err;
    std::vector<FindRecord> entries;
    ASSERT_TRUE(m_ftp.List("", &entries, &err)) << err.text;
    // Returns a pointer into entries, or null when the name is absent. It holds only until the
    // next List refills the vector.
    auto find = [&](const std::string& name) -> const FindRecord* {
        for (const auto& e : entries) {
            if (e.name == name) return &e;
        }
        return nullptr;
    };
    // Four files, the folder and the link. The entries "." and ".." must not appear, nor "deeper"
    // from one level down.
    EXPECT_EQ(entries.size(), 6u);
    ASSERT_NE(find("plain.txt"), nullptr);
    EXPECT_EQ(find("plain.txt")->size, 11);
    EXPECT_FALSE(find("plain.txt")->IsFolder());
    struct stat st {};
    ASSERT_EQ(::stat((site / "plain.txt").c_str(), &st), 0);
    // A LIST line gives the time to the minute, so the listed time can lie up to 59 seconds below
    // the real one.
    EXPECT_NEAR(static_cast<double>(find("plain.txt")->modified), static_cast<double>(st.st_mtime), 60.0);
    ASSERT_NE(find("file with  spaces.txt"), nullptr);
    EXPECT_NE(find(".htaccess"), nullptr);  // dot files too
    EXPECT_NE(find("caf\xc3\xa9.txt"), nullptr);
    ASSERT_NE(find("sub"), nullptr);
    EXPECT_TRUE(find("sub")->IsFolder());
    ASSERT_NE(find("link-to-plain"), nullptr);
    // An MLSD line may name a link without its target, so the target is checked only where the
    // server lacks this feature.
    if (!m_ftp.Features().mlst) {
        EXPECT_EQ(find("link-to-plain")->linkTarget, "plain.txt");
    }

    ASSERT_TRUE(m_ftp.List("sub", &entries, &err)) << err.text;
    // The same vector is passed again, so a count of one also shows that the six earlier entries
    // were replaced.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "deeper");
    std::string pwd;
    ASSERT_TRUE(m_ftp.PrintDir(&pwd, &err));
    EXPECT_EQ(pwd, "/site");  // listing a folder leaves the current one as it was

    FindRecord entry;
    bool found = false;
    // The return value says whether the question was answered, found says whether the entry
    // exists. A missing path is thus true with found false.
    ASSERT_TRUE(m_ftp.Lookup("file with  spaces.txt", &entry, &found, &err)) << err.text;
    EXPECT_TRUE(found);
    EXPECT_EQ(entry.name, "file with  spaces.txt");
    EXPECT_EQ(entry.size, 3);
    ASSERT_TRUE(m_ftp.Lookup("sub/deeper", &entry, &found, &err)) << err.text;
    EXPECT_TRUE(found);
    EXPECT_TRUE(entry.IsFolder());
    EXPECT_EQ(entry.name, "deeper");
    // Missing in the current folder, inside a folder that is itself missing, and inside a folder
    // that exists.
    for (const char* gone : {"missing.txt", "missing/x.txt", "sub/missing"}) {
        ASSERT_TRUE(m_ftp.Lookup(gone, &entry, &found, &err)) << gone << ": " << err.text;
        EXPECT_FALSE(found) << gone;
    }
    // Missing folder: refused or empty, never a phantom entry.
    const bool listed = m_ftp.List("missing", &entries, &err);
    EXPECT_TRUE(!listed || entries.empty());
    ASSERT_TRUE(m_ftp.PrintDir(&pwd, &err)) << err.text;
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerTest, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd, ServerKind::Proftpd),
                         [](const auto& param) {
                             // The name becomes the end of the test's name, as in
                             // ServerTest.ListingsAndLookups/vsftpd. GoogleTest wants these names
                             // unique, and any kind not tested for here falls through to
                             // "proftpd", so a new kind needs its own branch.
                             return std::string(param.param == ServerKind::Pyftpdlib ? "pyftpdlib"
                                                : param.param == ServerKind::Vsftpd  ? "vsftpd"
                                                                                     : "proftpd");
                         });

}  // namespace
}  // namespace orv
