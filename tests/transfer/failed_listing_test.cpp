// A listing that breaks off (a cut, a server that stops answering, any failure but the server's
// own "no such folder") fails the operation and leaves what was known of the folder's far side;
// only a 450/550 answer empties it.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine_site.h"
#include "scripted_far_side.h"
#include "tcp_relay.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_sink.h"
#include "transfer_worker.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using test::ServerKind;
using test::TestServer;

// The far side known before the failed listing: every node of it still there, still far.
void ExpectFarKept(EngineSite& site, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        memofik* node = site.Node(path);
        ASSERT_NE(node, nullptr) << path;
        EXPECT_TRUE(node->m_flags & NF_FAR) << path;
        if (!node->IsFolder()) {
            EXPECT_EQ(node->m_sizeFar, 5) << path;
        }
    }
}

TEST(FailedListing, OnlyAMissingFolderListsAsEmpty) {
    const struct {
        const char* what;
        FarError error;
        bool runOk;
    } cases[] = {
        {"connection dropped", {kErrorClient, "connection closed by the server", false}, false},
        {"time-out", {kErrorClient, "no answer within the time-out", false}, false},
        {"failure without a text", {kErrorClient, "", false}, false},
        {"no such folder", {kErrorClient, "550 No such file or directory.", true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto script = std::make_shared<enginetest::FarScript>();
        EngineSite site(std::make_shared<enginetest::ScriptedFarSides>(script));
        site.entry.serverUrl = "ftp.example.org";
        script->AddFolder("docs");
        script->AddFile("docs/a.htm", 5);
        script->AddFolder("docs/sub");
        script->AddFile("docs/sub/b.htm", 5);
        site.Load();
        ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
        ExpectFarKept(site, {"docs", "docs/a.htm", "docs/sub", "docs/sub/b.htm"});

        script->failList["docs"] = c.error;
        const TransferResult result = site.ReadFarListing();
        EXPECT_EQ(result.ok, c.runOk) << site.LogText();
        if (!c.error.text.empty()) {
            EXPECT_NE(site.LogText().find(c.error.text), std::string::npos) << site.LogText();
        }
        if (c.runOk) {
            ExpectFarKept(site, {"docs"});
            EXPECT_EQ(site.Node("docs/a.htm"), nullptr);  // known far only: gone with the folder
            EXPECT_EQ(site.Node("docs/sub"), nullptr);
        } else {
            EXPECT_EQ(result.errorCode, kErrorOperation);
            ExpectFarKept(site, {"docs", "docs/a.htm", "docs/sub", "docs/sub/b.htm"});
        }
    }
}

// A sink that does something on the worker thread when the worker announces a path, before the
// worker goes on: the fault lands exactly at the listing of that folder.
class FaultAtListing final : public TransferSink {
public:
    FaultAtListing(std::string pattern, std::function<void()> fault)
        : m_pattern(std::move(pattern)), m_fault(std::move(fault)) {}
    void OnConnecting() override {}
    void OnCopied(double, double) override {}
    void OnWorkerDone(int) override {}
    std::string Log() {
        for (std::string line; PopResponse(line);) m_log += line + "\n";
        return m_log;
    }

protected:
    void OnStatus(int kind, std::int64_t) override {
        if (kind == kStatusCurrentFile && !m_done && CurrentFile() == m_pattern) {
            m_done = true;
            m_fault();
        }
    }

private:
    std::string m_pattern;
    std::function<void()> m_fault;
    bool m_done = false;
    std::string m_log;
};

enum class Fault { Cut, Freeze };

// A site on a real server behind a relay: "keep.htm", "big/" with a subfolder, "gone/".
class ServerSite {
protected:
    void Start(ServerKind kind) {
        std::string why;
        m_server = TestServer::Start(kind, {}, &why);
        if (!m_server) GTEST_SKIP() << why;
        m_relay = std::make_unique<test::TcpRelay>(m_server->Port());
        m_site = std::make_unique<EngineSite>(std::make_shared<StandardFarSides>(DriveMap{}));
        ConnectionEntry& entry = m_site->entry;
        entry.serverUrl = "127.0.0.1:" + std::to_string(m_relay->Port());
        entry.login = "someone@" + m_server->User();
        entry.password = m_server->Password();
        entry.subAccountFolder = "site";
        entry.timeout = 20;  // a loaded machine may answer slowly; only a frozen server waits it out
        for (const std::string rel : {"keep.htm", "big/a.htm", "big/b.htm", "big/deep/c.htm", "gone/d.htm"}) {
            const fs::path path = m_server->Site() / rel;
            fs::create_directories(path.parent_path());
            m_server->Adopt(path.parent_path());
            test::WriteFile(path, "12345");
            m_server->Adopt(path);
        }
    }

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<test::TcpRelay> m_relay;
    std::unique_ptr<EngineSite> m_site;
};

class BrokenListing : public ServerSite, public ::testing::TestWithParam<std::tuple<ServerKind, Fault>> {
protected:
    void SetUp() override { Start(std::get<0>(GetParam())); }
};

class GoneFolder : public ServerSite, public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override { Start(GetParam()); }
};

TEST_P(BrokenListing, FailsTheRunAndKeepsTheFarSide) {
    EngineSite& site = *m_site;
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    const std::vector<std::string> big = {"big", "big/a.htm", "big/b.htm", "big/deep", "big/deep/c.htm"};
    ExpectFarKept(site, big);

    test::TcpRelay& relay = *m_relay;
    const Fault fault = std::get<1>(GetParam());
    // Long enough that only the frozen relay, not a slow server, runs it out (two waits).
    if (fault == Fault::Freeze) site.entry.timeout = 8;
    FaultAtListing sink("big/*", [&relay, fault] {
        if (fault == Fault::Cut)
            relay.CutNow();
        else
            relay.FreezeAfter(0);
    });
    site.stack.Clear();
    (void)site.stack.Push(site.root.get(), 0, OP_INFO);
    std::atomic<bool> stop{false};
    StandardFarSides factory(DriveMap{});
    {
        CTransferWorker worker(site.Target(), sink, stop, factory);
        EXPECT_FALSE(worker.Run()) << sink.Log();
        EXPECT_EQ(worker.Error(), kErrorOperation) << sink.Log();
    }
    factory.RunEnded();
    FullRefresh(*site.root, false);
    ExpectFarKept(site, big);
    ExpectFarKept(site, {"keep.htm", "gone", "gone/d.htm"});
}

// pyftpdlib answers MLSD of a missing folder with 550, vsftpd the CWD that LIST needs.
TEST_P(GoneFolder, ListsAsEmpty) {
    EngineSite& site = *m_site;
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText();
    fs::remove_all(m_server->Site() / "gone");
    site.stack.Clear();
    (void)site.stack.Push(site.Node("gone"), 0, OP_LIST_FOLDER);
    ASSERT_TRUE(site.RunAndRefresh(1).ok) << site.LogText();
    EXPECT_EQ(site.Node("gone/d.htm"), nullptr);
    ExpectFarKept(site, {"keep.htm", "big/a.htm"});
}

std::string ServerName(ServerKind kind) {
    return kind == ServerKind::Pyftpdlib ? "pyftpdlib" : "vsftpd";
}

INSTANTIATE_TEST_SUITE_P(Servers, BrokenListing,
                         ::testing::Combine(::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                                            ::testing::Values(Fault::Cut, Fault::Freeze)),
                         [](const auto& p) {
                             return ServerName(std::get<0>(p.param)) +
                                    (std::get<1>(p.param) == Fault::Cut ? "_cut" : "_frozen");
                         });
INSTANTIATE_TEST_SUITE_P(Servers, GoneFolder, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const auto& p) { return ServerName(p.param); });

}  // namespace
}  // namespace orv
