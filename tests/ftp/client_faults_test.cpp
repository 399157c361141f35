// The FTP client when things go wrong: a frozen or cut connection, an abort from another
// thread, a server that refuses active mode, and a socket layer that sends and receives in
// tiny pieces and is interrupted.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ftp_client.h"
#include "recording_observer.h"
#include "tcp_relay.h"
#include "test_servers.h"
#include "texts.h"

namespace orv {
namespace {

using test::ServerKind;
using test::TestServer;
using Clock = std::chrono::steady_clock;

// A failed start is reported as a non-fatal failure and returned as null, so each caller has to
// check the pointer with ASSERT_TRUE before using it.
std::unique_ptr<TestServer> StartPy(const test::ServerOptions& options = {}) {
    std::string why;
    auto server = TestServer::Start(ServerKind::Pyftpdlib, options, &why);
    if (!server) ADD_FAILURE() << why;  // pyftpdlib is a hard requirement of these tests
    return server;
}

// The chain stops at the first step that fails, so err describes that step. The port is passed
// apart from the server so that a test can go through a relay while the credentials still come
// from the real server.
bool Login(FtpClient& ftp, int port, const TestServer& server, FtpError* err) {
    return ftp.Connect({"127.0.0.1", port}, err) && ftp.Login(server.User(), server.Password(), err) &&
           ftp.ChangeDir("site", err);
}

// Measured on the steady clock, so a change of the system time cannot upset the limits the tests
// set. Fractions of a millisecond are dropped.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(ClientFaults, FrozenServerTimesOut) {
    auto server = StartPy();
    ASSERT_TRUE(server);
    test::TcpRelay relay(server->Port());
    FtpClient ftp;
    // Only the last value is as short as 700 ms. The lower bound of 600 below shows that the call
    // really waited, and the upper bound of 3000 that it did not hang.
    ftp.SetTimeouts({2000, 2000, 700});
    FtpError err;
    ASSERT_TRUE(Login(ftp, relay.Port(), *server, &err)) << err.text;
    // Frozen only now, because the login has to pass through the same relay first.
    relay.FreezeAfter(0);
    const auto start = Clock::now();
    EXPECT_FALSE(ftp.ChangeDir("..", &err));
    EXPECT_EQ(err.kind, FtpErrorKind::Timeout);
    EXPECT_GE(MsSince(start), 600);
    EXPECT_LT(MsSince(start), 3000);
}

TEST(ClientFaults, AbortFromAnotherThreadReturnsAtOnce) {
    auto server = StartPy();
    ASSERT_TRUE(server);
    test::TcpRelay relay(server->Port());
    test::RecordingObserver log;
    FtpClient ftp(&log);
    // With 60 seconds allowed, a return within 1500 ms can only come from the abort and not from a
    // timeout.
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(60));
    FtpError err;
    ASSERT_TRUE(Login(ftp, relay.Port(), *server, &err)) << err.text;

    // Blocked in a control read.
    relay.FreezeAfter(0);
    // The thread captures its own copy of the shared pointer, so the switch exists for as long as
    // the thread may use it.
    std::shared_ptr<AbortSwitch> handle = ftp.AbortHandle();
    std::thread stopper([handle] {
        // The delay gives the main thread time to get into the blocking ChangeDir. It counts
        // towards the 1500 ms measured below.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        handle->Abort();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(ftp.ChangeDir("..", &err));
    // Destroying a thread that is still joinable ends the whole process, so the check between its
    // start and this join is an EXPECT, which does not leave the test early.
    stopper.join();
    EXPECT_EQ(err.kind, FtpErrorKind::Aborted);
    EXPECT_LT(MsSince(start), 1500);
    EXPECT_FALSE(ftp.ChangeDir("..", &err));  // the session stays unusable until it reconnects

    // Blocked in a data read, on a fresh connection made with the same client.
    ASSERT_TRUE(Login(ftp, server->Port(), *server, &err)) << err.text;
    // 4 << 20 is 4194304 bytes. The loop below takes at most 1024 bytes every 200 microseconds,
    // about 512000 in the 100 ms before the abort, so the file cannot be finished by then.
    test::WriteFile(server->Site() / "big.bin", std::string(4 << 20, 'x'));
    ftp.SetPassive(true);
    auto down = ftp.OpenDownload("big.bin", TransferType::Binary, 0, &err);
    ASSERT_TRUE(down) << err.text;
    char chunk[1024];
    // One full chunk shows that data is flowing before the abort is set up. The assertion comes
    // before the thread exists, so leaving here abandons no running thread.
    ASSERT_EQ(down->Read(chunk, sizeof chunk, &err), 1024);
    // This abort goes through the client itself instead of a handle. The client is captured by
    // reference, so the thread must be joined before ftp goes out of scope.
    std::thread later([&ftp] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ftp.Abort();
    });
    long n = 0;
    const auto started = Clock::now();
    while ((n = down->Read(chunk, sizeof chunk, &err)) > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // slower than the server
    }
    later.join();
    // The loop ends on 0 as well as on -1, so the value is checked to tell a failed read from a
    // transfer that simply ended.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(err.kind, FtpErrorKind::Aborted);
    EXPECT_LT(MsSince(started), 1500);
    const auto cancelStart = Clock::now();
    down.reset();  // cancelling after an abort must not wait for the server
    EXPECT_LT(MsSince(cancelStart), 500);
}

TEST(ClientFaults, CutConnectionFailsInsteadOfHanging) {
    auto server = StartPy();
    ASSERT_TRUE(server);
    test::TcpRelay relay(server->Port());
    FtpClient ftp;
    // The limit is far above the 2000 ms checked below, so a client that merely waited for its
    // timeout would fail the test.
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(20));
    FtpError err;
    ASSERT_TRUE(Login(ftp, relay.Port(), *server, &err)) << err.text;
    // A reply starts with three digits and a separator, so five bytes stop before its line end and
    // the client is left with an incomplete line.
    relay.CutAfter(5);  // in the middle of the next reply
    const auto start = Clock::now();
    EXPECT_FALSE(ftp.ChangeDir("..", &err));
    EXPECT_EQ(err.kind, FtpErrorKind::Closed);
    EXPECT_LT(MsSince(start), 2000);
}

TEST(ClientFaults, RefusedActiveModeFallsBackToPassiveAndStaysThere) {
    test::ServerOptions options;
    options.refuseActive = true;
    auto server = StartPy(options);
    ASSERT_TRUE(server);
    // The remark is looked up by LoadText further down, so the language is fixed before the client
    // can write it to the log.
    SetLanguage(Language::English);
    test::RecordingObserver log;
    FtpClient ftp(&log);
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
    FtpError err;
    ASSERT_TRUE(Login(ftp, server->Port(), *server, &err)) << err.text;
    // Logging in does not change the mode: the session is still active until the first transfer is
    // refused.
    EXPECT_FALSE(ftp.Passive());
    // The first file goes through the refusal and the switch; the second shows that the mode is
    // kept for later transfers.
    for (const char* name : {"one.txt", "two.txt"}) {
        auto up = ftp.OpenUpload(name, TransferType::Binary, 0, &err);
        ASSERT_TRUE(up) << err.text;
        ASSERT_TRUE(up->Write("data", 4, &err));
        ASSERT_TRUE(up->Finish(&err)) << err.text;
        EXPECT_EQ(test::ReadFile(server->Site() / name), "data");
        EXPECT_TRUE(ftp.Passive());
    }
    const std::string all = log.Log();
    const std::string remark = LoadText(kTextPassiveFallback);
    ASSERT_NE(all.find(remark), std::string::npos) << all;
    // Searching from the front and from the back gives the same position only if the remark occurs
    // exactly once.
    EXPECT_EQ(all.find(remark), all.rfind(remark));  // switched once, then passive from the start
    EXPECT_EQ(all.find("PORT", all.find(remark)), std::string::npos);
}

// Sends at most 7 bytes a call, and fails every other receive and poll with EINTR.
class ChoppySockets : public SocketApi {
public:
    // The short count returned obliges the caller to send the rest itself: 20000 bytes take at
    // least 2858 calls.
    ssize_t Send(int fd, const void* data, std::size_t size, int flags) override {
        return SocketApi::Send(fd, data, std::min<std::size_t>(size, 7), flags);
    }
    // Calls 2, 4, 6 and so on fail before the real receive is reached, so no data is taken from
    // the socket and a repeated call loses nothing. The others return at most 5 bytes, which cuts
    // replies as well as file data.
    ssize_t Recv(int fd, void* data, std::size_t size, int flags) override {
        if (++m_calls % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        return SocketApi::Recv(fd, data, std::min<std::size_t>(size, 5), flags);
    }
    // It is every third poll that fails, not every second: calls 3, 6, 9 and so on.
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override {
        if (++m_polls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return SocketApi::Poll(fds, count, timeoutMs);
    }

private:
    // Both counters run over all descriptors together, so control and data connections share one
    // sequence of failures.
    int m_calls = 0;
    int m_polls = 0;
};

TEST(ClientFaults, ShortSendsAndInterruptedCallsKeepEveryByte) {
    auto server = StartPy();
    ASSERT_TRUE(server);
    // Declared before the client, so it is destroyed after it.
    ChoppySockets api;
    FtpClient ftp(nullptr, api);
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
    FtpError err;
    ASSERT_TRUE(Login(ftp, server->Port(), *server, &err)) << err.text;
    std::string bytes(20000, '\0');
    // As 7 is odd, the low byte runs through all 256 values before it repeats, including zero, CR
    // and LF. A lost or doubled byte shifts the pattern, and a line end conversion changes it.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    auto up = ftp.OpenUpload("chopped.bin", TransferType::Binary, 0, &err);
    ASSERT_TRUE(up) << err.text;
    ASSERT_TRUE(up->Write(bytes.data(), bytes.size(), &err));
    ASSERT_TRUE(up->Finish(&err)) << err.text;
    EXPECT_EQ(test::ReadFile(server->Site() / "chopped.bin"), bytes);
    auto down = ftp.OpenDownload("chopped.bin", TransferType::Binary, 0, &err);
    ASSERT_TRUE(down) << err.text;
    // The 10 spare bytes would let surplus data show up in the count. One Read is expected to
    // return all 20000 bytes although they arrive at most 5 at a time.
    std::string back(bytes.size() + 10, '\0');
    ASSERT_EQ(down->Read(back.data(), back.size(), &err), static_cast<long>(bytes.size()));
    ASSERT_TRUE(down->Finish(&err)) << err.text;
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
}

TEST(ClientFaults, CancelledUploadLeavesTheSessionInStep) {
    auto server = StartPy();
    ASSERT_TRUE(server);
    FtpClient ftp;
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
    FtpError err;
    ASSERT_TRUE(Login(ftp, server->Port(), *server, &err)) << err.text;
    {
        auto up = ftp.OpenUpload("half.bin", TransferType::Binary, 0, &err);
        ASSERT_TRUE(up) << err.text;
        // The temporary string lives until the end of the full expression, so its data is valid
        // throughout the call.
        ASSERT_TRUE(up->Write(std::string(3000, 'h').data(), 3000, &err));
        up->Cancel();
    }
    std::string pwd;
    ASSERT_TRUE(ftp.PrintDir(&pwd, &err)) << err.text;  // its own answer, not a stale one
    // The folder is the one Login changed to.
    EXPECT_EQ(pwd, "/site");
    std::int64_t size = 0;
    // Only the success of the command matters. How much of the cancelled file reached the server
    // is not fixed, so the size is not compared.
    ASSERT_TRUE(ftp.Size("half.bin", &size, &err)) << err.text;
}

// A scripted server that accepts PORT but never connects back, then serves passive mode:
// the one case of the fallback a real server does not show on demand.
class SilentActiveServer {
public:
    // The port is left at 0, so the system picks a free one and getsockname tells which. The
    // thread starts last, when the socket and port it relies on are set.
    SilentActiveServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The join waits until Serve returns, which takes a QUIT or the end of the control connection,
    // so the client must be finished before this object is destroyed. The listening socket is
    // closed only when the thread no longer needs it.
    ~SilentActiveServer() {
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    // The server thread appends to this string without a lock, so read it only after the upload
    // has finished: the 226 is sent after the last append.
    const std::string& Received() const { return m_received; }

private:
    // Reads byte by byte so that nothing of the following command is consumed. A closed connection
    // gives an empty string, as does a blank line, and either one ends the loop in Serve.
    static std::string Line(int fd) {
        std::string line;
        char c = 0;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n') line.push_back(c);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    static void Say(int fd, const std::string& text) {
        // MSG_NOSIGNAL keeps a client that has already gone from killing the test process with
        // SIGPIPE.
        const std::string line = text + "\r\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
    void Serve() {
        const int cs = ::accept(m_listen, nullptr, nullptr);
        Say(cs, "220 scripted");
        // Stays at -1 until an EPSV arrives, and so decides which of the two STOR answers is
        // given.
        int dataListen = -1;
        for (std::string line = Line(cs); !line.empty(); line = Line(cs)) {
            const std::string verb = line.substr(0, 4);
            if (verb == "USER")
                Say(cs, "331 password");
            else if (verb == "PASS")
                Say(cs, "230 logged in with " + line);  // a careless server echoes it
            else if (verb == "FEAT")
                Say(cs, "211 nothing");
            else if (verb == "TYPE" || verb == "PORT" || verb == "EPRT")
                Say(cs, "200 ok");
            else if (verb == "EPSV") {
                // The socket is already listening when the 229 reply names its port, so the client
                // may connect at once.
                dataListen = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                socklen_t len = sizeof a;
                ::bind(dataListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
                ::listen(dataListen, 1);
                ::getsockname(dataListen, reinterpret_cast<sockaddr*>(&a), &len);
                Say(cs, "229 Entering Extended Passive Mode (|||" + std::to_string(ntohs(a.sin_port)) + "|)");
            } else if (verb == "STOR" && dataListen < 0) {
                Say(cs, "150 connecting");  // ... and never does
                // Longer than the client's 500 ms wait for the connection, so the client gives up
                // first. The 425 still arrives afterwards, ahead of the replies to the commands
                // that follow, and must not be taken for one of them.
                std::this_thread::sleep_for(std::chrono::milliseconds(900));
                Say(cs, "425 Cannot open data connection.");
            } else if (verb == "STOR") {
                Say(cs, "150 go");
                const int ds = ::accept(dataListen, nullptr, nullptr);
                char buffer[4096];
                // The upload ends when the client closes the data connection and recv returns 0.
                // Only then is the 226 sent.
                for (ssize_t n; (n = ::recv(ds, buffer, sizeof buffer, 0)) > 0;)
                    m_received.append(buffer, static_cast<std::size_t>(n));
                ::close(ds);
                ::close(dataListen);
                Say(cs, "226 stored");
            } else if (verb == "QUIT") {
                Say(cs, "221 bye");
                break;
            } else {
                // PASV ends up here too, so EPSV is the one way to passive mode on this server.
                Say(cs, "502 not here");
            }
        }
        ::close(cs);
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_received;
};

TEST(ClientFaults, ActiveConnectionThatNeverComesFallsBackToPassive) {  // and an echoed password is masked
    SilentActiveServer server;
    test::RecordingObserver log;
    {
        // The inner block destroys the client before the server, whose destructor waits for the
        // session to end.
        FtpClient ftp(&log);
        ftp.SetTimeouts({500, 5000, 5000});  // the accept waits as long as a connect
        FtpError err;
        ASSERT_TRUE(ftp.Connect({"127.0.0.1", server.Port()}, &err)) << err.text;
        ASSERT_TRUE(ftp.Login("u", "secret-pass", &err)) << err.text;
        auto up = ftp.OpenUpload("f.bin", TransferType::Binary, 0, &err);
        ASSERT_TRUE(up) << err.text;
        ASSERT_TRUE(up->Write("payload", 7, &err));
        ASSERT_TRUE(up->Finish(&err)) << err.text;
        EXPECT_TRUE(ftp.Passive());
        ftp.Quit();
    }
    EXPECT_EQ(server.Received(), "payload");
    EXPECT_NE(log.Log().find("EPSV"), std::string::npos) << log.Log();
    // The server repeats the whole PASS line in its 230 reply, so masking the command the client
    // sends is not enough; the reply has to be masked as well.
    EXPECT_NE(log.Log().find("230 logged in with PASS ****"), std::string::npos) << log.Log();
    EXPECT_EQ(log.Log().find("secret-pass"), std::string::npos) << log.Log();
}

// Binding is the real test: an IPv6 socket can often be created even where the address ::1 is not
// configured.
bool HasIpv6Loopback() {
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    const bool ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

TEST(ClientIpv6, BothModesOverIpv6WithABracketedUrl) {
    if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback address here";
    test::ServerOptions options;
    options.ipv6 = true;
    auto server = StartPy(options);
    ASSERT_TRUE(server);
    test::RecordingObserver log;
    FtpClient ftp(&log);
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
    FtpServerAddress where;
    // The brackets keep the colons of the address apart from the one before the port.
    ASSERT_TRUE(ParseServerUrl("[::1]:" + std::to_string(server->Port()), &where));
    FtpError err;
    ASSERT_TRUE(ftp.Connect(where, &err) && ftp.Login(server->User(), server->Password(), &err) &&
                ftp.ChangeDir("site", &err))
        << err.text;
    // Active mode comes first, then passive, both in the same session.
    for (bool passive : {false, true}) {
        ftp.SetPassive(passive);
        auto up = ftp.OpenUpload("six.bin", TransferType::Binary, 0, &err);
        ASSERT_TRUE(up) << err.text;
        ASSERT_TRUE(up->Write("v6", 2, &err));
        ASSERT_TRUE(up->Finish(&err)) << err.text;
        EXPECT_EQ(test::ReadFile(server->Site() / "six.bin"), "v6");
    }
    const std::string all = log.Log();
    // The 2 is the number EPRT uses for IPv6.
    EXPECT_NE(all.find("> EPRT |2|::1|"), std::string::npos) << all;  // PORT cannot carry IPv6
    EXPECT_NE(all.find("> EPSV"), std::string::npos) << all;
    const auto notices = log.Notices();
    // Has to be an ASSERT, since the next line reads the fourth element.
    ASSERT_GE(notices.size(), 4u);
    EXPECT_EQ(notices[3].info, "[::1]:" + std::to_string(server->Port()));  // connecting to ...
}

TEST(ClientFaults, UnreachableAndUnknownServers) {
    FtpClient ftp;
    ftp.SetTimeouts({1000, 1000, 1000});
    FtpError err;
    // The relay is used only to obtain a port number. It is destroyed when the lambda returns, and
    // nothing connects to its target, port 1.
    const int freePort = [] {
        test::TcpRelay probe(1);
        return probe.Port();
    }();
    EXPECT_FALSE(ftp.Connect({"127.0.0.1", freePort}, &err));  // nobody listens there any more
    EXPECT_EQ(err.kind, FtpErrorKind::System);
    // The .invalid domain is reserved and never resolves, so the failure comes before any
    // connection is tried.
    EXPECT_FALSE(ftp.Connect({"no-such-host.invalid", 21}, &err));
    EXPECT_EQ(err.kind, FtpErrorKind::Resolve);
}

}  // namespace
}  // namespace orv
