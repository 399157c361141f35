// Time-outs and waits of the FTP client and the run: a time-out of 0, a name resolver that never
// answers, strangers on the active-mode port, what an upload cut half-way claims, and a worker
// that outlives the waits of a rough stop.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_site.h"
#include "ftp_client.h"
#include "host_lookup.h"
#include "scripted_far_side.h"
#include "scripted_ftp_server.h"
#include "test_servers.h"
#include "texts.h"
#include "transfer_run.h"
#include "transfer_session.h"

namespace orv {
namespace {

using Clock = std::chrono::steady_clock;
using enginetest::EngineSite;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

std::unique_ptr<test::TestServer> StartPy() {
    std::string why;
    auto server = test::TestServer::Start(test::ServerKind::Pyftpdlib, {}, &why);
    if (!server) ADD_FAILURE() << why;
    return server;
}

bool Logged(const HeadlessRunner& runner, int textId) {
    const std::vector<std::string>& log = runner.Log();
    return std::find(log.begin(), log.end(), LoadText(textId)) != log.end();
}

// An entry's time-out of 0, or a negative one from a damaged file, gives the shortest wait, not
// none: every login works (with 0 ms waits they fail at random), and so does the client given 0.
TEST(Waits, ATimeoutOfZeroIsTheShortestWaitNotNone) {
    auto server = StartPy();
    ASSERT_TRUE(server);
    for (const int seconds : {0, -5}) {
        SCOPED_TRACE(seconds);
        EngineSite site(std::make_shared<StandardFarSides>(DriveMap{}));
        site.entry.serverUrl = "127.0.0.1:" + std::to_string(server->Port());
        site.entry.login = server->User();
        site.entry.password = server->Password();
        site.entry.subAccountFolder = "site";
        site.entry.timeout = seconds;
        site.dir.Write("here/page.html", "<p>zero</p>\n");
        site.Load();
        for (int run = 0; run < 3; ++run) ASSERT_TRUE(site.UpdateAll().ok) << site.LogText();
        EXPECT_EQ(CTransferSession::Get(false)->CurrentTimeouts().connectMs, FtpTimeouts::kShortestMs);
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        FtpClient ftp;
        ftp.SetTimeouts({0, 0, 0});
        FtpError err;
        ASSERT_TRUE(ftp.Connect({"127.0.0.1", server->Port()}, &err) &&
                    ftp.Login(server->User(), server->Password(), &err) && ftp.ChangeDir("site", &err))
            << err.text;
    }
}

// The watchdog allows the network time-out as the client takes it: a negative entry time-out
// does not stop a run at the first tick.
TEST(Waits, TheWatchdogUsesTheClampedTimeout) {
    auto script = std::make_shared<enginetest::FarScript>();
    EngineSite site(std::make_shared<enginetest::ScriptedFarSides>(script));
    site.entry.serverUrl = "ftp.example.org";
    site.entry.timeout = -10;
    site.dir.Write("here/a.gif", "GIF");
    site.Load();
    script->freezeInWrite = true;
    site.stack.Clear();
    (void)site.stack.Push(site.Node("a.gif"), SIDE_FAR, OP_COPY_FILE);
    site.runner->m_tickMs = 20;
    std::thread release([script] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        script->Release();
    });
    (void)site.runner->Run(site.Target(), 1);
    release.join();
    EXPECT_FALSE(Logged(*site.runner, kTextRoughStop)) << site.LogText();
}

// A socket layer whose resolver never answers a name (until released); numeric addresses still
// go to the system's. It outlives every lookup abandoned on it, as the contract asks.
class HangingResolver final : public SocketApi {
public:
    int GetAddrInfo(const char* host, const char* port, const addrinfo* hints, addrinfo** out) override {
        if (hints && (hints->ai_flags & AI_NUMERICHOST))
            return SocketApi::GetAddrInfo(host, port, hints, out);
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_cv.wait(lock, [this] { return m_released; });
        --m_waiting;
        return EAI_AGAIN;
    }
    int Waiting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    int m_waiting = 0;
};

// A resolver that hangs cannot hold a connection attempt beyond the connect time-out, nor
// against an abort or a rough stop; a numeric address never asks it; and lookups it holds
// cannot pile up.
TEST(Waits, AHangingResolverDefeatsNeitherTheTimeoutNorTheStop) {
    static HangingResolver* const resolver = new HangingResolver;  // never destroyed
    // Should a lookup not give way, the test fails after five seconds instead of hanging.
    std::mutex mutex;
    std::condition_variable cv;
    bool over = false;
    std::thread unblock([&] {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return over; });
        resolver->Release();
    });
    {
        FtpClient ftp(nullptr, *resolver);
        ftp.SetTimeouts({1000, 1000, 1000});
        FtpError err;
        const auto start = Clock::now();
        EXPECT_FALSE(ftp.Connect({"hangs.example", 21}, &err));
        EXPECT_EQ(err.kind, FtpErrorKind::Timeout) << err.text;
        EXPECT_GE(MsSince(start), 900);
        EXPECT_LT(MsSince(start), 1500);
    }
    {
        FtpClient ftp(nullptr, *resolver);
        ftp.SetTimeouts(FtpTimeouts::FromSeconds(60));
        std::shared_ptr<AbortSwitch> handle = ftp.AbortHandle();
        std::thread stopper([handle] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            handle->Abort();
        });
        FtpError err;
        const auto start = Clock::now();
        EXPECT_FALSE(ftp.Connect({"hangs.example", 21}, &err));
        stopper.join();
        EXPECT_EQ(err.kind, FtpErrorKind::Aborted) << err.text;
        EXPECT_LT(MsSince(start), 1500);
    }
    {
        auto server = StartPy();
        ASSERT_TRUE(server);
        FtpClient ftp(nullptr, *resolver);
        ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
        FtpError err;
        const int waiting = resolver->Waiting();
        EXPECT_TRUE(ftp.Connect({"127.0.0.1", server->Port()}, &err)) << err.text;
        EXPECT_EQ(resolver->Waiting(), waiting);
    }
    {
        // The transfer dialog's rough stop, while the worker looks up the server's name.
        EngineSite site(std::make_shared<StandardFarSides>(DriveMap{}, false, *resolver));
        site.entry.serverUrl = "hangs.example";
        site.entry.timeout = 60;
        site.Load();
        site.runner->m_tickMs = 20;
        bool pressed = false;
        const int waiting = resolver->Waiting();
        site.runner->m_afterEvent = [&, waiting](TransferRun& run) {
            if (pressed || resolver->Waiting() <= waiting || !run.Running()) return;
            pressed = true;
            run.Cancel();
        };
        const auto start = Clock::now();
        const TransferResult result = site.UpdateAll();
        EXPECT_TRUE(pressed);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(site.runner->LeftWorkerRunning());  // it gave way within the first wait
        EXPECT_LT(MsSince(start), 2500);
    }
    {
        // Abandoned lookups are bounded: beyond the bound a name fails at once.
        std::vector<SocketAddress> addresses;
        FtpError err;
        for (int i = 0; i < kMaxRunningLookups && RunningLookups() < kMaxRunningLookups; ++i)
            EXPECT_FALSE(ResolveHost(*resolver, "hangs.example", 21, 1, nullptr, &addresses, &err));
        ASSERT_EQ(RunningLookups(), kMaxRunningLookups);
        const auto start = Clock::now();
        EXPECT_FALSE(ResolveHost(*resolver, "hangs.example", 21, 1000, nullptr, &addresses, &err));
        EXPECT_EQ(err.kind, FtpErrorKind::Resolve) << err.text;
        EXPECT_LT(MsSince(start), 100);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
    }
    cv.notify_all();
    unblock.join();
    const auto start = Clock::now();
    while (RunningLookups() > 0 && MsSince(start) < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(RunningLookups(), 0);  // abandoned lookups end by themselves once answered
}

// Connects to `to` from 127.0.0.2, a loopback address that is not the server's; false when the
// connection is refused (nobody listens any more).
bool KnockFromElsewhere(const sockaddr_in& to) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000002);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return connected;
}

// Connections from another address keep coming to the active-mode port: the connect time-out
// still bounds the whole wait, after which the client falls back to passive mode.
TEST(Waits, StrangersOnTheActivePortDoNotProlongTheWait) {
    long long waitedMs = -1;
    std::string received;
    test::ScriptedFtpServer server(
        [&](test::ScriptedFtpServer::Session& s, const std::string& verb, const std::string&) {
            if (verb != "STOR") return false;
            if (s.passiveListener < 0) {
                s.Say("150 connecting");
                const auto start = Clock::now();
                while (s.haveActive && MsSince(start) < 6000 && KnockFromElsewhere(s.activeTarget))
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                waitedMs = MsSince(start);
                s.Say("425 no data connection");
                return true;
            }
            s.Say("150 go");
            const int data = s.AcceptPassive();
            char buffer[4096];
            for (ssize_t n; (n = ::recv(data, buffer, sizeof buffer, 0)) > 0;)
                received.append(buffer, static_cast<std::size_t>(n));
            ::close(data);
            s.Say("226 stored");
            return true;
        });
    FtpClient ftp;
    ftp.SetTimeouts({1000, 5000, 8000});
    FtpError err;
    ASSERT_TRUE(ftp.Connect({"127.0.0.1", server.Port()}, &err)) << err.text;
    ASSERT_TRUE(ftp.Login("u", "p", &err)) << err.text;
    auto up = ftp.OpenUpload("f.bin", TransferType::Binary, 0, &err);
    ASSERT_TRUE(up) << err.text;
    ASSERT_TRUE(up->Write("payload", 7, &err));
    ASSERT_TRUE(up->Finish(&err)) << err.text;
    ftp.Quit();
    EXPECT_TRUE(ftp.Passive());
    EXPECT_EQ(received, "payload");
    EXPECT_GE(waitedMs, 900);
    EXPECT_LT(waitedMs, 2500);
}

// A server that takes 64 KiB of an upload, stops reading, then cuts the data connection: the
// size far and the progress claim no more than it took (give or take its small receive
// window), not what was handed to the client's buffers.
TEST(Waits, AnUploadCutHalfWayClaimsOnlyWhatTheServerTook) {
    constexpr std::size_t kTaken = 64 * 1024;
    constexpr double kSlack = 64 * 1024;  // the server's receive window, a few segments
    std::size_t took = 0;
    test::ScriptedFtpServer server(
        [&](test::ScriptedFtpServer::Session& s, const std::string& verb, const std::string&) {
            if (verb != "STOR") return false;
            s.Say("150 go");
            const int data = s.AcceptPassive();
            char buffer[4096];
            while (took < kTaken) {
                const ssize_t n = ::recv(data, buffer, std::min(sizeof buffer, kTaken - took), 0);
                if (n <= 0) break;
                took += static_cast<std::size_t>(n);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the client's buffers fill
            test::ResetSocket(data);
            s.Say("426 connection cut");
            return true;
        },
        4096);
    EngineSite site(std::make_shared<StandardFarSides>(DriveMap{}, true));
    site.entry.serverUrl = "127.0.0.1:" + std::to_string(server.Port());
    site.entry.login = "u";
    site.entry.timeout = 10;
    site.dir.Write("here/big.bin", std::string(2 << 20, 'b'));
    site.Load();
    site.stack.Clear();
    (void)site.stack.Push(site.Node("big.bin"), SIDE_FAR, OP_COPY_FILE);
    site.runner->m_tickMs = 20;
    std::int64_t shown = 0;
    site.runner->m_afterEvent = [&](TransferRun& run) { shown = std::max(shown, run.FileBytes()); };
    EXPECT_FALSE(site.runner->Run(site.Target(), 1).ok);
    EXPECT_EQ(took, kTaken);
    const memofik* node = site.Node("big.bin");
    EXPECT_TRUE(node->m_flags & NF_INCIDENT);
    EXPECT_LE(node->m_sizeFar, kTaken + kSlack);
    EXPECT_LE(static_cast<double>(shown), kTaken + kSlack);
}

// A worker that does not give way to a rough stop is left behind, unheard, and the run still
// waits for it before it returns: when it returns, nothing refers to the tree any more, and the
// document may be saved or closed.
TEST(Waits, ARunReturnsOnlyAfterAWorkerLeftBehindHasEnded) {
    auto script = std::make_shared<enginetest::FarScript>();
    EngineSite site(std::make_shared<enginetest::ScriptedFarSides>(script));
    site.entry.serverUrl = "ftp.example.org";
    site.dir.Write("here/a.gif", "GIF");
    site.Load();
    script->freezeInWrite = true;
    script->ignoreClose = true;
    site.stack.Clear();
    (void)site.stack.Push(site.Node("a.gif"), SIDE_FAR, OP_COPY_FILE);
    site.runner->m_tickMs = 20;
    std::thread release;
    std::size_t loggedWhenLeft = 0;
    site.runner->m_afterEvent = [&](TransferRun& run) {
        if (run.Running() && script->Frozen()) run.Cancel();
        if (run.LeftWorker() && !release.joinable()) {
            loggedWhenLeft = site.runner->Log().size();
            release = std::thread([script] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                script->Release();
            });
        }
    };
    (void)site.runner->Run(site.Target(), 3);
    const bool goneOnReturn = script->WaitAllGone(0);
    if (release.joinable()) release.join();
    ASSERT_TRUE(script->WaitAllGone(5000));
    EXPECT_TRUE(site.runner->LeftWorkerRunning());
    EXPECT_TRUE(goneOnReturn);
    EXPECT_TRUE(site.Node("a.gif")->m_flags & NF_INCIDENT);  // its last change, made before the return
    EXPECT_EQ(site.runner->Log().size(), loggedWhenLeft);    // its late reports reach no one
}

}  // namespace
}  // namespace orv
