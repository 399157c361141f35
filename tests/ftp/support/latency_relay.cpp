/*
 * Relays FTP connections over loopback and holds the bytes of each direction for a fixed time, so
 * that a client and server on one machine see network latency. An accept thread joins each client
 * to the target port and gives the pair its own pumping thread. On control connections the
 * commands are counted, and lines that name a data port are rewritten to a listener opened here,
 * so data connections are delayed too. The threads are detached but counted; the destructor wakes
 * them through a pipe and waits for the count to reach zero. One mutex guards that count and the
 * command counts.
 */
#include "latency_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

namespace orv::test {

namespace {

using Clock = std::chrono::steady_clock;

// Tested before a read, so a direction can exceed it by one read buffer.
constexpr std::size_t kMostHeld = std::size_t{8} << 20;  // per direction; reading waits beyond
// How long a rewritten data port waits for its connection before the listener is closed.
constexpr int kDataWaitMs = 30000;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. Returns
// -1 on failure and leaves *port alone.
int ListenOnLoopback(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

int ConnectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(port);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed peer into an error instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return s;
}

// The port of "h1,h2,h3,h4,p1,p2" (PORT argument, or the inside of a 227 reply's brackets).
int PortOfSixNumbers(const std::string& text) {
    // Text after the sixth number is ignored, so "127,0,0,1,195,80)." gives 50000. The address is
    // not used, and 0 means that no port was found.
    int n[6] = {};
    return std::sscanf(text.c_str(), "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) == 6
               ? n[4] * 256 + n[5]
               : 0;
}

std::string SixNumbers(int port) {
    return "127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// One direction of a joined pair: bytes read, each piece held until its time, then sent.
struct Lane {
    struct Piece {
        Clock::time_point due;
        std::string bytes;
        // Marks the end of the stream, queued like data so that it arrives after the bytes before
        // it and with the same delay.
        bool end = false;
    };
    std::deque<Piece> held;
    std::size_t heldBytes = 0;
    std::string partial;  // control connections: the start of a line not yet whole
    bool readEnded = false;
    // Set once the end has been passed on to the other side, which is later than readEnded by at
    // least the delay.
    bool sendEnded = false;
};

}  // namespace

LatencyRelay::LatencyRelay(int targetPort, int oneWayMs) : m_targetPort(targetPort), m_oneWayMs(oneWayMs) {
    if (::pipe(m_stopPipe) != 0) return;
    m_listen = ListenOnLoopback(&m_port);
    if (m_listen < 0) return;
    // Counted before the thread exists; otherwise the destructor could find zero and destroy the
    // object while the thread is still starting.
    Started();
    std::thread([this] { AcceptLoop(); }).detach();
}

LatencyRelay::~LatencyRelay() {
    m_stopping = true;
    if (m_stopPipe[1] >= 0) {
        // Nothing reads this byte, so the pipe stays readable and the single write wakes every
        // polling thread, including those that reach poll later.
        [[maybe_unused]] const ssize_t n = ::write(m_stopPipe[1], "x", 1);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // The threads use this object, the listener and the pipe, so the descriptors are closed only
    // after the last thread has ended.
    m_allEnded.wait(lock, [this] { return m_running == 0; });
    lock.unlock();
    if (m_listen >= 0) ::close(m_listen);
    for (const int fd : m_stopPipe)
        if (fd >= 0) ::close(fd);
}

std::int64_t LatencyRelay::Commands() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

std::map<std::string, std::int64_t> LatencyRelay::CommandsByVerb() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_verbs;
}

void LatencyRelay::ResetCounts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_commands = 0;
    m_verbs.clear();
}

void LatencyRelay::Started() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_running;
}

void LatencyRelay::Ended() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Notified with the mutex held, so the destructor cannot go on and destroy the condition
    // variable during the call.
    if (--m_running == 0) m_allEnded.notify_all();
}

void LatencyRelay::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || fds[1].revents) break;
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ConnectLoopback(m_targetPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        // This thread is still counted itself, so the total cannot touch zero before the new one
        // is added.
        Started();
        std::thread([this, client, server] {
            Pump(client, server, Kind::Control);
            Ended();
        }).detach();
    }
    Ended();
}

// Opens a port for a single data connection and returns it at once, or 0 on failure. The socket is
// already listening, so the peer may connect as soon as it reads the rewritten line. The real
// target is connected only after that. The near side is the client for passive mode and the server
// for PORT and EPRT.
int LatencyRelay::OpenDataPort(int targetPort) {
    int port = 0;
    const int listener = ListenOnLoopback(&port);
    if (listener < 0) return 0;
    Started();
    std::thread([this, listener, targetPort] {
        pollfd fds[2] = {{listener, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, kDataWaitMs);
        // A timeout or a stop leaves near at -1, and the thread then ends without connecting to
        // the target.
        const int near =
            ready > 0 && fds[0].revents ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        ::close(listener);
        const int far = near >= 0 ? ConnectLoopback(targetPort) : -1;
        if (near >= 0 && far >= 0) {
            Pump(near, far, Kind::Data);
        } else {
            if (near >= 0) ::close(near);
            if (far >= 0) ::close(far);
        }
        Ended();
    }).detach();
    return port;
}

// Only the port in a 227 or 229 reply is replaced; the text around it, line break included, is
// kept. With our port 40000 a 227 reply carries 127,0,0,1,156,64, as 156 * 256 + 64 = 40000. A
// reply with no readable port passes unchanged.
std::string LatencyRelay::RewriteReply(const std::string& line) {
    if (line.rfind("227", 0) == 0) {
        const auto open = line.find('(');
        const auto close = line.find(')', open);
        const int port = open == std::string::npos ? 0 : PortOfSixNumbers(line.substr(open + 1));
        const int ours = port > 0 ? OpenDataPort(port) : 0;
        if (ours > 0 && close != std::string::npos)
            return line.substr(0, open + 1) + SixNumbers(ours) + line.substr(close);
    } else if (line.rfind("229", 0) == 0) {
        const auto open = line.find("(|||");
        const auto close = open == std::string::npos ? open : line.find('|', open + 4);
        const int port = close == std::string::npos ? 0 : std::atoi(line.c_str() + open + 4);
        const int ours = port > 0 ? OpenDataPort(port) : 0;
        if (ours > 0) return line.substr(0, open + 4) + std::to_string(ours) + line.substr(close);
    }
    return line;
}

std::string LatencyRelay::RewriteCommand(const std::string& line) {
    std::string verb = Upper(line.substr(0, line.find_first_of(" \r\n")));
    {
        // The lock must end with this block: OpenDataPort takes the same mutex through Started,
        // and std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_commands;
        ++m_verbs[verb];
    }
    int port = 0;
    if (verb == "PORT" && line.size() > 5) port = PortOfSixNumbers(line.substr(5));
    if (verb == "EPRT" && line.find("|1|") != std::string::npos) {
        // "EPRT |1|host|port|": the number after the last delimiter but one.
        std::string rest = line.substr(0, line.find_last_not_of("\r\n") + 1);
        if (!rest.empty() && rest.back() == '|') rest.pop_back();
        const auto last = rest.rfind('|');
        if (last != std::string::npos) port = std::atoi(rest.c_str() + last + 1);
    }
    const int ours = port > 0 ? OpenDataPort(port) : 0;
    if (ours == 0) return line;
    return verb == "PORT" ? "PORT " + SixNumbers(ours) + "\r\n"
                          : "EPRT |1|127.0.0.1|" + std::to_string(ours) + "|\r\n";
}

// Serves both directions in one thread until both have ended, the relay stops or a socket fails.
// It owns the two sockets and closes them on every way out.
void LatencyRelay::Pump(int client, int server, Kind kind) {
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int fd[2] = {client, server};
    Lane lanes[2];  // [0]: client to server, [1]: server to client
    const auto delay = std::chrono::milliseconds(m_oneWayMs);
    std::string buffer(256 * 1024, '\0');
    bool failed = false;
    while (!failed && !(lanes[0].sendEnded && lanes[1].sendEnded)) {
        pollfd fds[3];
        int wait = -1;
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < 2; ++i) {
            // A side not to be read is left out of the poll: its hang-up would wake it at once.
            const bool room = !lanes[i].readEnded && lanes[i].heldBytes < kMostHeld;
            fds[i] = {room ? fd[i] : -1, POLLIN, 0};
            if (!lanes[i].held.empty()) {
                // Rounded up, because poll counts whole milliseconds: 0.4 ms left would become 0
                // and make the loop spin until the piece is due. The shorter wait of the two lanes
                // wins, and -1 waits for input alone.
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(lanes[i].held.front().due - now);
                const int ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
                wait = wait < 0 ? ms : std::min(wait, ms);
            }
        }
        fds[2] = {m_stopPipe[0], POLLIN, 0};
        if (::poll(fds, 3, wait) < 0 || fds[2].revents) break;
        // The delay counts from here for every piece. As it is the same for all, due times never
        // decrease within a lane and only the front has to be checked.
        const Clock::time_point read = Clock::now();
        for (int i = 0; i < 2 && !failed; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Lane& lane = lanes[i];
            const ssize_t n = ::recv(fd[i], buffer.data(), buffer.size(), 0);
            if (n < 0) {
                failed = true;
                break;
            }
            std::string bytes(buffer.data(), static_cast<std::size_t>(n));
            if (kind == Kind::Control && n > 0) {
                // Whole lines only, each one rewritten where it names a data port.
                lane.partial += bytes;
                bytes.clear();
                // A command can arrive in parts, such as "NOO" and then "P\r\n". The unfinished
                // part stays in partial, and the piece queued for that read is empty.
                for (std::size_t nl; (nl = lane.partial.find('\n')) != std::string::npos;) {
                    const std::string line = lane.partial.substr(0, nl + 1);
                    lane.partial.erase(0, nl + 1);
                    bytes += i == 0 ? RewriteCommand(line) : RewriteReply(line);
                }
            }
            Lane::Piece piece{read + delay, std::move(bytes), n == 0};
            if (n == 0) lane.readEnded = true;
            lane.heldBytes += piece.bytes.size();
            lane.held.push_back(std::move(piece));
        }
        const Clock::time_point sent = Clock::now();
        for (int i = 0; i < 2 && !failed; ++i) {
            Lane& lane = lanes[i];
            while (!lane.held.empty() && lane.held.front().due <= sent) {
                Lane::Piece& piece = lane.held.front();
                if (!piece.bytes.empty() && !SendAll(fd[1 - i], piece.bytes.data(), piece.bytes.size())) {
                    failed = true;
                    break;
                }
                // Only the sending half is closed, so the opposite direction can still deliver
                // what it holds.
                if (piece.end) {
                    ::shutdown(fd[1 - i], SHUT_WR);
                    lane.sendEnded = true;
                }
                lane.heldBytes -= piece.bytes.size();
                lane.held.pop_front();
            }
        }
    }
    if (failed) {
        // A reset on one side becomes a reset on the other.
        const linger now{1, 0};
        for (const int f : fd) ::setsockopt(f, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(client);
    ::close(server);
}

}  // namespace orv::test
