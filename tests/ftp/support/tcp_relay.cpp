/*
 * One thread accepts clients, connects each to the target port and starts a pump thread that
 * copies bytes both ways for that pair. The pumps share one count of server bytes and the two
 * limits, so a freeze or cut applies to the total of all pairs. Cuts from the test's thread only
 * shut sockets down; closing them is left to the pump that owns them. A single byte in the stop
 * pipe ends every thread.
 */
#include "tcp_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace orv::test {

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

}  // namespace

TcpRelay::TcpRelay(int targetPort) : m_targetPort(targetPort) {
    [[maybe_unused]] int rc = ::pipe(m_stopPipe);
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    rc = ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    rc = ::listen(m_listen, 8);
    rc = ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

TcpRelay::~TcpRelay() {
    // Nobody reads this byte, so the pipe stays readable and wakes the accept loop and every pump.
    // The accept thread is joined first because it alone adds to m_pumps, which must not grow
    // while it is walked.
    [[maybe_unused]] const ssize_t n = ::write(m_stopPipe[1], "x", 1);
    m_acceptThread.join();
    for (auto& t : m_pumps) t.join();
    ::close(m_listen);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
}

void TcpRelay::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = Loopback(m_targetPort);
        if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            ::close(server);
            continue;
        }
        {
            // Both sockets go in under one lock, which keeps the list made of client and server
            // pairs; CutNewest and Live rely on that.
            std::lock_guard<std::mutex> lock(m_liveMutex);
            m_live.push_back(client);
            m_live.push_back(server);
        }
        m_pumps.emplace_back([this, client, server] { Pump(client, server); });
    }
}

void TcpRelay::Pump(int client, int server) {
    char buffer[16384];
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0 || fds[2].revents) break;
        if (fds[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            // Once the freeze limit is reached, client bytes that are still read here are dropped
            // instead of forwarded.
            if (m_fromServer.load() < m_freezeAt.load() &&
                ::send(server, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                break;
        }
        if (fds[1].revents) {
            const std::int64_t done = m_fromServer.load();
            const std::int64_t limit = std::min(m_freezeAt.load(), m_cutAt.load());
            // Tested before the freeze, so the cut wins when both limits have been reached.
            if (done >= m_cutAt.load()) break;
            if (done >= limit) {
                // Frozen: stop reading the server, wait only for the end.
                pollfd stop{m_stopPipe[0], POLLIN, 0};
                ::poll(&stop, 1, -1);
                break;
            }
            // Reading no more than what is left stops a single connection exactly at the limit:
            // with a limit of 1000 and 900 bytes done, room is 100 and not the whole buffer.
            const auto room = static_cast<std::size_t>(std::min<std::int64_t>(sizeof buffer, limit - done));
            const ssize_t n = ::recv(server, buffer, room, 0);
            if (n <= 0) break;
            m_fromServer += n;
            if (::send(client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
            if (m_fromServer.load() >= m_cutAt.load()) break;
        }
    }
    {
        // The sockets leave the list before they are closed. Otherwise CutNow could shut down a
        // descriptor number that the system had already given to another connection.
        std::lock_guard<std::mutex> lock(m_liveMutex);
        m_live.erase(std::remove_if(m_live.begin(), m_live.end(),
                                    [&](int fd) { return fd == client || fd == server; }),
                     m_live.end());
    }
    ::close(client);
    ::close(server);
}

void TcpRelay::CutNow() {
    // Shutting down wakes the pump's poll; the pump then closes both sockets itself.
    std::lock_guard<std::mutex> lock(m_liveMutex);
    for (const int fd : m_live) ::shutdown(fd, SHUT_RDWR);
}

void TcpRelay::CutNewest() {
    std::lock_guard<std::mutex> lock(m_liveMutex);
    // Accepted pairs are kept in order: client, then its server side.
    if (m_live.size() < 2) return;
    ::shutdown(m_live[m_live.size() - 2], SHUT_RDWR);
    ::shutdown(m_live.back(), SHUT_RDWR);
}

int TcpRelay::Live() {
    std::lock_guard<std::mutex> lock(m_liveMutex);
    // A frozen pair still counts, since its sockets stay listed until its pump ends.
    return static_cast<int>(m_live.size() / 2);
}

}  // namespace orv::test
