// Active mode over many files of one session, against pyftpdlib and vsftpd: one listening port
// serves every data connection, and a connection that is not the server's answer to the
// current data command never becomes its data connection.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "ftp_client.h"
#include "recording_observer.h"
#include "test_servers.h"

namespace orv {
namespace {

using test::ServerKind;
using test::TestServer;

// The ports named by the PORT commands of a log ("> PORT 127,0,0,1,p1,p2").
std::multiset<int> PortsNamed(const std::string& log) {
    std::multiset<int> ports;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("> PORT ", 0) != 0) continue;
        int h[6] = {};
        if (std::sscanf(line.c_str() + 7, "%d,%d,%d,%d,%d,%d", &h[0], &h[1], &h[2], &h[3], &h[4], &h[5]) == 6)
            ports.insert(h[4] * 256 + h[5]);
    }
    return ports;
}

// A connection to 127.0.0.1:`port` from `fromHost`; -1 when nobody listens there.
int Knock(const char* fromHost, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromHost, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What a stray connection received before the client dropped it ("" once it is closed).
std::string Drained(int fd) {
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return got;
}

class ActiveSession : public ::testing::TestWithParam<ServerKind> {};

TEST_P(ActiveSession, OnePortForManyFilesAndStraysAreDropped) {
    std::string why;
    auto server = TestServer::Start(GetParam(), {}, &why);
    if (!server) GTEST_SKIP() << why;
    test::RecordingObserver log;
    FtpClient ftp(&log);
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(10));
    FtpError err;
    ASSERT_TRUE(ftp.Connect({"127.0.0.1", server->Port()}, &err)) << err.text;
    ASSERT_TRUE(ftp.Login(server->User(), server->Password(), &err)) << err.text;
    ASSERT_TRUE(ftp.ChangeDir("site", &err)) << err.text;

    constexpr int kFiles = 300;
    auto bytesOf = [](int i) { return "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i), 'x'); };
    // Strays knock between transfers, from the server's own address and from another one.
    const struct {
        int afterFile;
        const char* from;
    } strays[] = {{10, "127.0.0.1"}, {20, "127.0.0.2"}, {30, "127.0.0.1"}};
    int strayFd[3] = {-1, -1, -1};
    for (int i = 0; i < kFiles; ++i) {
        for (int s = 0; s < 3; ++s) {
            if (strays[s].afterFile != i) continue;
            strayFd[s] = Knock(strays[s].from, *PortsNamed(log.Log()).begin());
            ASSERT_GE(strayFd[s], 0) << "the session's port no longer listens";
        }
        const std::string name = "f" + std::to_string(i) + ".bin";
        const std::string bytes = bytesOf(i);
        auto up = ftp.OpenUpload(name, TransferType::Binary, 0, &err);
        ASSERT_TRUE(up) << name << ": " << err.text;
        ASSERT_TRUE(up->Write(bytes.data(), bytes.size(), &err)) << err.text;
        ASSERT_TRUE(up->Finish(&err)) << name << ": " << err.text;
    }
    // Downloads take the same port.
    for (int i : {0, 150, kFiles - 1}) {
        auto down = ftp.OpenDownload("f" + std::to_string(i) + ".bin", TransferType::Binary, 0, &err);
        ASSERT_TRUE(down) << err.text;
        std::string back(4096, '\0');
        const long n = down->Read(back.data(), back.size(), &err);
        ASSERT_GE(n, 0) << err.text;
        back.resize(static_cast<std::size_t>(n));
        ASSERT_TRUE(down->Finish(&err)) << err.text;
        EXPECT_EQ(back, bytesOf(i));
    }
    EXPECT_FALSE(ftp.Passive());
    ftp.Quit();

    const std::multiset<int> ports = PortsNamed(log.Log());
    EXPECT_EQ(ports.size(), static_cast<std::size_t>(kFiles + 3));
    EXPECT_EQ(ports.count(*ports.begin()), ports.size()) << "a new listening port was opened";
    for (int i = 0; i < kFiles; ++i)
        ASSERT_EQ(test::ReadFile(server->Site() / ("f" + std::to_string(i) + ".bin")), bytesOf(i)) << i;
    for (int s = 0; s < 3; ++s) EXPECT_EQ(Drained(strayFd[s]), "") << "stray " << s << " got a file";
}

INSTANTIATE_TEST_SUITE_P(Servers, ActiveSession, ::testing::Values(ServerKind::Pyftpdlib, ServerKind::Vsftpd),
                         [](const auto& p) { return std::string(test::KindName(p.param)); });

}  // namespace
}  // namespace orv
