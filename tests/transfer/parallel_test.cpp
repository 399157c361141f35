// Runs with several connections against real servers: byte-exact results, the order rules a
// server enforces (no file before its folder, no folder removed before its contents), a server
// that limits connections, and one cut connection among several.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>

#include "engine_site.h"
#include "tcp_relay.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_crew.h"
#include "transfer_worker.h"
#include "server_entry.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using enginetest::EngineSite;
using enginetest::Slurp;
using test::ServerKind;
using test::TestServer;

// Nested folders, so that most files need a folder created first, of sizes that differ.
void WriteSite(EngineSite& site, int folders, int perFolder) {
    for (int f = 0; f < folders; ++f) {
        const std::string folder = "here/d" + std::to_string(f) + (f % 2 ? "/inner" : "");
        for (int i = 0; i < perFolder; ++i)
            site.dir.Write(folder + "/f" + std::to_string(i) + ".bin",
                           std::string(1000 + 37 * (f * perFolder + i), static_cast<char>('a' + i % 26)));
    }
}

// Every local file is on the server with the same bytes; returns how many were compared.
int ExpectSameFiles(const fs::path& here, const fs::path& far) {
    int compared = 0;
    for (const auto& e : fs::recursive_directory_iterator(here)) {
        if (!e.is_regular_file()) continue;
        const fs::path rel = fs::relative(e.path(), here);
        EXPECT_EQ(Slurp(far / rel), Slurp(e.path())) << rel;
        ++compared;
    }
    return compared;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class ParallelFtp : public ::testing::TestWithParam<std::tuple<ServerKind, bool>> {
protected:
    void Start(const test::ServerOptions& options, int connections, bool passive) {
        std::string why;
        m_server = TestServer::Start(std::get<0>(GetParam()), options, &why);
        if (!m_server) GTEST_SKIP() << why;
        m_site = std::make_unique<EngineSite>(std::make_shared<StandardFarSides>(DriveMap{}, passive));
        ConnectionEntry& entry = m_site->entry;
        enginetest::LogInTo(entry, *m_server);
        entry.timeout = 20;
        entry.options.connections = connections;
        // TLS is not what these runs test; its extra round-trip before each login would also
        // spread the logins out so that a server's connection limit might never be met.
        entry.options.tls = TlsMode::Plain;
    }
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<EngineSite> m_site;
};

// A server refuses a file into a folder it does not have, and a folder that is not empty: the
// upload, then the erasure of everything, succeed only when every order is kept.
TEST_P(ParallelFtp, UploadsByteForByteThenErasesContentsBeforeFolders) {
    Start({}, 4, std::get<1>(GetParam()));
    if (!m_server) return;
    EngineSite& site = *m_site;
    WriteSite(site, 6, 8);
    site.Load();
    const TransferResult sent = site.UpdateAll();
    ASSERT_TRUE(sent.ok) << site.LogText();
    EXPECT_EQ(ExpectSameFiles(site.dir / "here", m_server->Site()), 48);
    EXPECT_GE(Count(site.LogText(), "230 "), 2);

    fs::remove_all(site.dir / "here");
    site.dir.MakeDir("here");
    site.NewTree();
    site.Load();
    ASSERT_TRUE(site.ReadFarListing().ok) << site.LogText().substr(0, 3000);
    const TransferResult erased = site.UpdateAll();
    ASSERT_TRUE(erased.ok) << site.LogText().substr(0, 3000);
    EXPECT_TRUE(fs::is_empty(m_server->Site()));
}

// Two logins at most: the others are refused with 421 and tried again later, and the run ends
// well on the connections it has.
TEST_P(ParallelFtp, AServerLimitedToTwoConnectionsCompletesTheRunWithFewer) {
    if (std::get<0>(GetParam()) != ServerKind::Pyftpdlib) GTEST_SKIP() << "the limit is pyftpdlib's";
    test::ServerOptions options;
    options.maxConnectionsPerUser = 2;
    Start(options, 4, std::get<1>(GetParam()));
    if (!m_server) return;
    EngineSite& site = *m_site;
    WriteSite(site, 4, 10);
    site.Load();
    const TransferResult sent = site.UpdateAll();
    ASSERT_TRUE(sent.ok) << site.LogText();
    EXPECT_EQ(ExpectSameFiles(site.dir / "here", m_server->Site()), 40);
    const std::string log = site.LogText();
    EXPECT_GE(Count(log, "421 Too many connections"), 1) << log;
    EXPECT_GE(Count(log, "the run goes on with fewer connections"), 1) << log;
    EXPECT_EQ(Count(log, "operation failed"), 0) << log;
}

// A server that loses track of some sessions' sockets while several are open, as pyftpdlib's own
// active-mode connector does: the operations that wait in vain fail as any failed copy would
// (an incident, sent at the next update), the next attempt reconnects, and the run ends well.
TEST_P(ParallelFtp, AServerThatLeavesSessionsUnansweredStillEndsTheRun) {
    if (std::get<0>(GetParam()) != ServerKind::Pyftpdlib || std::get<1>(GetParam()))
        GTEST_SKIP() << "pyftpdlib's connector, in active mode";
    test::ServerOptions options;
    options.activeConnectorDefect = true;
    Start(options, 4, false);
    if (!m_server) return;
    EngineSite& site = *m_site;
    site.entry.timeout = 2;
    WriteSite(site, 6, 8);
    site.Load();
    const TransferResult sent = site.UpdateAll();
    // A failed attempt leaves the run marked (the dialog waits to be read); the last ends well.
    ASSERT_EQ(sent.errorCode, 0) << site.LogText();
    EXPECT_TRUE(site.stack.Empty());
    int incidents = 0;
    for (const auto& e : fs::recursive_directory_iterator(site.dir / "here")) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), site.dir / "here").string();
        if (site.Node(rel)->m_flags & NF_INCIDENT)
            ++incidents;
        else
            EXPECT_EQ(Slurp(m_server->Site() / rel), Slurp(e.path())) << rel;
    }
    EXPECT_LE(incidents, 3 * site.entry.retries);
}

// One worker's control connection is cut while the others send: that worker's file is the only
// one the run loses (marked as an incident, as any failed copy); every other file is sent once,
// and the next attempt goes on with the rest.
TEST_P(ParallelFtp, ACutConnectionCostsOnlyItsOwnFile) {
    if (std::get<0>(GetParam()) != ServerKind::Vsftpd) GTEST_SKIP() << "vsftpd throttled";
    test::ServerOptions options;
    options.maxRate = 200000;
    Start(options, 4, std::get<1>(GetParam()));
    if (!m_server) return;
    test::TcpRelay relay(m_server->Port());
    EngineSite& site = *m_site;
    site.entry.serverUrl = "127.0.0.1:" + std::to_string(relay.Port());
    site.entry.retries = 3;
    WriteSite(site, 4, 8);
    site.Load();
    std::atomic<bool> done{false};
    std::atomic<bool> cut{false};
    std::thread watcher([&] {
        while (!done) {
            int files = 0;
            for (const auto& e : fs::recursive_directory_iterator(m_server->Site())) files += e.is_regular_file();
            if (relay.Live() == 4 && files >= 3) {
                relay.CutNewest();
                cut = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const TransferResult first = site.UpdateAll();
    done = true;
    watcher.join();
    ASSERT_TRUE(cut);
    // The cut fails the operation under way on it (an idle connection cut may go unnoticed
    // when the stack ends first); the last attempt ends well.
    EXPECT_EQ(first.errorCode, 0) << site.LogText();
    const std::string log = site.LogText();
    int incidents = 0;
    for (const auto& e : fs::recursive_directory_iterator(site.dir / "here")) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), site.dir / "here").string();
        // Sent once, never twice; the lost one may have failed before its data went.
        const int sends = Count(log, e.path().string() + " ");
        if (site.Node(rel)->m_flags & NF_INCIDENT) {
            ++incidents;
            EXPECT_LE(sends, 1) << rel;
        } else {
            EXPECT_EQ(sends, 1) << rel;
            EXPECT_EQ(Slurp(m_server->Site() / rel), Slurp(e.path())) << rel;
        }
    }
    EXPECT_LE(incidents, 1);
    // The next update sends the lost file, and only it.
    site.Load();
    ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
    EXPECT_EQ(ExpectSameFiles(site.dir / "here", m_server->Site()), 32);
}

INSTANTIATE_TEST_SUITE_P(Servers, ParallelFtp,
                         ::testing::Combine(::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                                            ::testing::Bool()));

}  // namespace
}  // namespace orv
