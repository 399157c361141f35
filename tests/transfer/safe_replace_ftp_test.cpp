// Safe replacement and the conflict check against real FTP servers on 127.0.0.1.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_site.h"
#include "far_temp_name.h"
#include "sent_files.h"
#include "tcp_relay.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_run.h"
#include "transfer_worker.h"
#include "server_site.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;
using test::ServerKind;
using test::ServerOptions;
using test::TestServer;

constexpr std::int64_t kOld = 1600000000;
constexpr std::int64_t kNew = 1700000000;

std::string Said(int textId, const std::string& path) {
    return FormatText(LoadText(textId), path);
}

class SafeReplaceFtp : public enginetest::ServerSite {
protected:
    int TemporaryFiles() const {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(m_server->Site()))
            if (IsFarTemporaryName(entry.path().filename().string())) ++count;
        return count;
    }
    // Sends `bytes` as the site's one file, whatever was there.
    void SendFile(const std::string& name, const std::string& bytes, std::int64_t time) {
        m_site->dir.Write("here/" + name, bytes);
        m_site->dir.SetTime("here/" + name, time);
        m_site->Load();
        const TransferResult result = m_site->UpdateAll();
        ASSERT_TRUE(result.ok) << m_site->LogText();
    }
};

class OnBothServers : public SafeReplaceFtp, public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override {
        std::string why;
        if (!Start(GetParam(), {}, why)) GTEST_SKIP() << why;
    }
};

TEST_P(OnBothServers, AFileChangedOnTheServerIsNeitherReplacedNorErased) {
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "erase" : "replace");
        m_site->NewTree();
        SendFile("page.gif", "GIF89a-first", kOld);
        PutRemote("page.gif", "GIF89a-someone else's");
        if (erase) {
            fs::remove(m_site->Here("page.gif"));
        } else {
            m_site->dir.Write("here/page.gif", "GIF89a-second");
            m_site->dir.SetTime("here/page.gif", kNew);
        }
        m_site->Reload();
        const TransferResult result = m_site->UpdateAll();
        ASSERT_TRUE(result.ok) << Log();
        EXPECT_EQ(result.conflicts, 1) << Log();
        EXPECT_NE(Log().find(Said(kTextConflict, "page.gif")), std::string::npos) << Log();
        EXPECT_EQ(test::ReadFile(Remote("page.gif")), "GIF89a-someone else's");
        EXPECT_EQ(TemporaryFiles(), 0);
        fs::remove(Remote("page.gif"));
    }
}

// A text page goes to a Unix server as its bytes: with the record of that send, one byte more on
// the server is someone else's; without it, the size may be the server's line ends.
TEST_P(OnBothServers, ATextPageSentAsBytesIsComparedExactly) {
    for (const bool recorded : {true, false}) {
        SCOPED_TRACE(recorded ? "recorded" : "no record");
        SentFiles sent;
        m_site->sent = recorded ? &sent : nullptr;
        m_site->NewTree();
        SendFile("page.html", "<p>first</p>\n", kOld);
        PutRemote("page.html", "<p>first!</p>\n");
        m_site->dir.Write("here/page.html", "<p>second</p>\n");
        m_site->dir.SetTime("here/page.html", kNew);
        m_site->Load();
        const TransferResult result = m_site->UpdateAll();
        ASSERT_TRUE(result.ok) << Log();
        EXPECT_EQ(result.conflicts, recorded ? 1 : 0) << Log();
        EXPECT_EQ(test::ReadFile(Remote("page.html")), recorded ? "<p>first!</p>\n" : "<p>second</p>\n");
        m_site->sent = nullptr;
        fs::remove(Remote("page.html"));
    }
}

// With the record of what was sent, the server's time of each copy sent is known: updates of a
// site nobody else touched find no conflict (the copies' times are the servers', not the local
// files'), and a page someone else replaced by one of the same size is left alone.
TEST_P(OnBothServers, ASameSizeReplacementIsSeenByItsTime) {
    SentFiles sent;
    m_site->sent = &sent;
    const std::vector<std::string> pages{"a.html", "b.html", "c.html"};
    auto update = [&](char version, std::int64_t time) {
        for (const std::string& page : pages) {
            m_site->dir.Write("here/" + page, std::string("<p>") + version + "</p>\n");
            m_site->dir.SetTime("here/" + page, time);
        }
        m_site->Reload();
        return m_site->UpdateAll();
    };
    for (const char version : {'1', '2', '3'}) {
        SCOPED_TRACE(version);
        const TransferResult result = update(version, kNew + version);
        ASSERT_TRUE(result.ok) << Log();
        EXPECT_EQ(result.conflicts, 0) << Log();
        for (const std::string& page : pages)
            EXPECT_EQ(test::ReadFile(Remote(page)), std::string("<p>") + version + "</p>\n") << page;
    }
    for (const std::string& page : pages) {
        ASSERT_TRUE(sent.Find(page)) << page;
        EXPECT_TRUE(sent.Find(page)->farDate.Known()) << page;
    }

    // Another client's page of the same size, written an hour before: only its time tells.
    PutRemote("b.html", "<p>X</p>\n");
    const auto hourAgo = static_cast<std::time_t>(std::time(nullptr) - 3600);
    const struct timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Remote("b.html").c_str(), times, 0), 0);
    const TransferResult result = update('4', kNew + 100);
    ASSERT_TRUE(result.ok) << Log();
    EXPECT_EQ(result.conflicts, 1) << Log();
    EXPECT_NE(Log().find(Said(kTextConflict, "b.html")), std::string::npos) << Log();
    EXPECT_EQ(test::ReadFile(Remote("b.html")), "<p>X</p>\n");
    EXPECT_EQ(test::ReadFile(Remote("a.html")), "<p>4</p>\n");
    EXPECT_EQ(test::ReadFile(Remote("c.html")), "<p>4</p>\n");

    // Once a listing has shown the tree that copy, it is the known one: a newer page replaces it.
    ASSERT_TRUE(m_site->ReadFarListing().ok) << Log();
    const TransferResult after = update('5', static_cast<std::int64_t>(std::time(nullptr)) + 3600);
    ASSERT_TRUE(after.ok) << Log();
    EXPECT_EQ(after.conflicts, 0) << Log();
    EXPECT_EQ(test::ReadFile(Remote("b.html")), "<p>5</p>\n");
    m_site->sent = nullptr;
}

// A record without the server's time (written before times were kept, or a send whose time was
// not seen) takes it from the listing that checks another file of its folder.
TEST_P(OnBothServers, ARecordWithoutTheServersTimeTakesItFromACheckListing) {
    SentFiles sent;
    m_site->sent = &sent;
    m_site->dir.Write("here/b.html", "<p>b</p>\n");
    m_site->dir.SetTime("here/b.html", kOld);
    SendFile("a.html", "<p>a</p>\n", kOld);
    std::optional<SentRecord> b = sent.Find("b.html");
    ASSERT_TRUE(b && b->farDate.Known());
    b->farDate = {};
    sent.Put("b.html", *b);

    SendFile("a.html", "<p>a, again</p>\n", kNew);
    EXPECT_EQ(test::ReadFile(Remote("a.html")), "<p>a, again</p>\n");
    b = sent.Find("b.html");
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->farDate.Known()) << Log();
    m_site->sent = nullptr;
}

// A fetched page is dated as well, so a same-size change after the fetch would be seen.
TEST_P(OnBothServers, AFetchedPageIsDated) {
    SentFiles sent;
    m_site->sent = &sent;
    m_site->dir.MakeDir("here");
    m_site->Load();
    PutRemote("news.html", "<p>news</p>\n");
    ASSERT_TRUE(m_site->ReadFarListing().ok) << Log();
    memofik* page = m_site->Node("news.html");
    ASSERT_NE(page, nullptr) << Log();
    page->m_flags |= NF_IMPORT;
    FullRefresh(*m_site->root, false);
    ASSERT_TRUE(m_site->UpdateAll().ok) << Log();
    EXPECT_EQ(test::ReadFile(m_site->Here("news.html")), "<p>news</p>\n");
    ASSERT_TRUE(sent.Find("news.html")) << Log();
    EXPECT_TRUE(sent.Find("news.html")->farDate.Known()) << Log();
    m_site->sent = nullptr;
}

// The new copy is renamed over the old one: no temporary file stays, and the name holds the
// new bytes.
TEST_P(OnBothServers, AReplacementLeavesOnlyTheNewCopy) {
    SendFile("page.gif", "GIF89a-first", kOld);
    SendFile("page.gif", "GIF89a-second, longer", kNew);
    EXPECT_EQ(test::ReadFile(Remote("page.gif")), "GIF89a-second, longer");
    EXPECT_EQ(TemporaryFiles(), 0);
    EXPECT_EQ(Log().find(Said(kTextRenameOverRefused, "page.gif")), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(Servers, OnBothServers, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const auto& p) { return test::KindName(p.param); });

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// pyftpdlib answering RNTO onto an existing file with 553, as some servers do.
TEST(SafeReplaceRefused, TheOldCopyIsErasedOnceTheNewOneIsComplete) {
    struct Fixture : SafeReplaceFtp {
        void Run() {
            ServerOptions options;
            options.refuseRenameOver = true;
            std::string why;
            if (!Start(ServerKind::Pyftpdlib, options, why)) GTEST_SKIP() << why;
            SendFile("page.gif", "GIF89a-first", kOld);
            SendFile("page.gif", "GIF89a-second, longer", kNew);
            EXPECT_EQ(test::ReadFile(Remote("page.gif")), "GIF89a-second, longer");
            EXPECT_EQ(TemporaryFiles(), 0);
            EXPECT_NE(Log().find(Said(kTextRenameOverRefused, "page.gif")), std::string::npos) << Log();
            EXPECT_EQ(m_site->Node("page.gif")->State(), ST_FILE_OK);
        }
    } fixture;
    fixture.Run();
}

// vsftpd throttled, so that a send lasts: a reader of the server's copy during a replacement.
class SlowServer : public SafeReplaceFtp, public ::testing::TestWithParam<bool> {
protected:
    static constexpr std::size_t kBig = 600u * 1024;
    void SetUp() override {
        ServerOptions options;
        options.maxRate = 300 * 1024;
        std::string why;
        if (!Start(ServerKind::Vsftpd, options, why)) GTEST_SKIP() << why;
        m_big.resize(kBig);
        for (std::size_t i = 0; i < kBig; ++i) m_big[i] = static_cast<char>((i * 131) >> 3);
    }
    std::string m_big;
};

TEST_P(SlowServer, TheOldCopyStaysReadableUntilTheNewOneIsWhole) {
    const bool safe = GetParam();
    m_site->entry.options.safeReplace = safe;
    const std::string old = "GIF89a-old page";
    SendFile("page.gif", old, kOld);
    std::atomic<bool> done{false};
    std::atomic<int> oldSeen{0}, partSeen{0}, otherSeen{0};
    std::thread reader([&] {
        while (!done) {
            const std::string now = test::ReadFile(Remote("page.gif"));
            if (now == old)
                ++oldSeen;
            else if (now != m_big)
                (m_big.compare(0, now.size(), now) == 0 ? partSeen : otherSeen)++;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    m_site->dir.Write("here/page.gif", m_big);
    m_site->dir.SetTime("here/page.gif", kNew);
    m_site->Load();
    const TransferResult result = m_site->UpdateAll();
    done = true;
    reader.join();
    ASSERT_TRUE(result.ok) << Log();
    EXPECT_TRUE(test::ReadFile(Remote("page.gif")) == m_big);
    EXPECT_EQ(otherSeen, 0);
    if (safe) {
        EXPECT_GT(oldSeen, 0);  // read while the new copy was on its way
        EXPECT_EQ(partSeen, 0);
    } else {
        EXPECT_GT(partSeen, 0);  // in place, a visitor gets half a page
    }
}

INSTANTIATE_TEST_SUITE_P(SafeReplaceSetting, SlowServer, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "safe" : "in_place"; });

// A run cut while it sends leaves the old page whole; the next run removes what the cut left
// under a temporary name and sends again.
TEST_F(SlowServer, ACutSendLeavesTheOldPageAndTheNextRunTidiesUp) {
    const std::string old = "GIF89a-old page";
    SendFile("page.gif", old, kOld);
    test::TcpRelay relay(m_server->Port());
    m_site->entry.serverUrl = "127.0.0.1:" + std::to_string(relay.Port());
    m_site->entry.retries = 1;
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop) {
            for (const auto& entry : fs::directory_iterator(m_server->Site())) {
                if (IsFarTemporaryName(entry.path().filename().string()) && fs::file_size(entry.path()) > 1000) {
                    relay.CutNow();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    m_site->dir.Write("here/page.gif", m_big);
    m_site->dir.SetTime("here/page.gif", kNew);
    m_site->Load();
    const TransferResult cut = m_site->UpdateAll();
    stop = true;
    watcher.join();
    EXPECT_FALSE(cut.ok) << Log();
    EXPECT_EQ(test::ReadFile(Remote("page.gif")), old);
    ASSERT_EQ(TemporaryFiles(), 1);
    EXPECT_EQ(m_site->Node("page.gif")->State(), ST_EXPORT);

    m_site->Load();
    const TransferResult next = m_site->UpdateAll();
    ASSERT_TRUE(next.ok) << Log();
    EXPECT_TRUE(test::ReadFile(Remote("page.gif")) == m_big);
    EXPECT_EQ(TemporaryFiles(), 0);
    EXPECT_NE(Log().find(LoadText(kTextLeftoverRemoved).substr(0, 20)), std::string::npos) << Log();
}

}  // namespace
}  // namespace orv
