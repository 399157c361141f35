/*
 * Serves sessions one after another on a single background thread, so the test's handler runs
 * there and not on the test's own thread. Each command line is read, its first word put in
 * capitals and offered to the handler; the built-in answer goes out only when the handler returns
 * false. What PORT or EPSV leaves in the session object is passed to later handler calls by
 * reference, which is how a script finds its data connection. Destruction shuts the sockets down
 * to wake the blocked thread, then joins it.
 */
#include "scripted_ftp_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <utility>

namespace orv::test {

namespace {

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// receive buffer is set before listen because accepted sockets inherit it from the listener.
int LoopbackListener(int receiveBuffer, int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// One line from the control connection, false at its end.
bool ReadLine(int fd, std::string* line) {
    // Reads one byte per call so that whatever follows the line stays in the socket for the next
    // reader.
    line->clear();
    char c = 0;
    while (true) {
        const ssize_t n = ::recv(fd, &c, 1, 0);
        // A last line that the peer leaves without a newline is dropped, not returned.
        if (n <= 0) return false;
        if (c == '\n') break;
        line->push_back(c);
    }
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

}  // namespace

void ResetSocket(int fd) {
    // Lingering with a zero timeout makes close send a reset and discard unsent data, instead of
    // the usual orderly end.
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

void ScriptedFtpServer::Session::Say(const std::string& line) const {
    const std::string out = line + "\r\n";
    ::send(control, out.data(), out.size(), MSG_NOSIGNAL);
}

int ScriptedFtpServer::Session::AcceptPassive() {
    if (passiveListener < 0) return -1;
    pollfd p{passiveListener, POLLIN, 0};
    // Waits at most 5 s for the client. The listener is closed whatever the outcome, so one EPSV
    // yields one data connection at most, and the caller owns the returned socket.
    const int fd = ::poll(&p, 1, 5000) == 1 ? ::accept4(passiveListener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
    ::close(passiveListener);
    passiveListener = -1;
    return fd;
}

ScriptedFtpServer::ScriptedFtpServer(Handler handler, int receiveBuffer)
    : m_handler(std::move(handler)), m_receiveBuffer(receiveBuffer) {
    m_listen = LoopbackListener(0, &m_port);
    m_thread = std::thread([this] { Serve(); });
}

ScriptedFtpServer::~ScriptedFtpServer() {
    m_stop = true;
    ::shutdown(m_listen, SHUT_RDWR);
    const int control = m_control.load();
    if (control >= 0) ::shutdown(control, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
}

void ScriptedFtpServer::Serve() {
    while (!m_stop) {
        const int control = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (control < 0) return;
        m_control = control;
        // The destructor sets m_stop before reading m_control, while this thread stores m_control
        // before reading m_stop. At least one of them therefore sees the other's write and shuts
        // the session down, so the join cannot hang on a session accepted at the last moment.
        if (m_stop) ::shutdown(control, SHUT_RDWR);
        RunSession(control);
        m_control = -1;
        ::close(control);
    }
}

void ScriptedFtpServer::SetGreeting(std::string line) {
    std::lock_guard<std::mutex> lock(m_greetingMutex);
    m_greeting = std::move(line);
}

void ScriptedFtpServer::RunSession(int control) {
    Session s;
    s.control = control;
    s.receiveBuffer = m_receiveBuffer;
    std::string greeting;
    {
        std::lock_guard<std::mutex> lock(m_greetingMutex);
        greeting = m_greeting;
    }
    s.Say(greeting);
    std::string line;
    while (ReadLine(control, &line)) {
        std::string verb = line.substr(0, line.find(' '));
        for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (m_handler && m_handler(s, verb, line)) continue;
        if (verb == "USER") {
            s.Say("331 password please");
        } else if (verb == "PASS") {
            s.Say("230 logged in");
        } else if (verb == "FEAT") {
            s.Say("211 no features");
        } else if (verb == "TYPE" || verb == "EPRT") {
            s.Say("200 ok");
        } else if (verb == "PORT") {
            unsigned h[4] = {}, p[2] = {};
            if (std::sscanf(line.c_str() + 5, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p[0],
                            &p[1]) == 6) {
                s.activeTarget = sockaddr_in{};
                s.activeTarget.sin_family = AF_INET;
                s.activeTarget.sin_addr.s_addr = htonl((h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3]);
                // The port comes as two bytes, high one first: "PORT 127,0,0,1,4,1" gives 4 * 256
                // + 1 = 1025.
                s.activeTarget.sin_port = htons(static_cast<std::uint16_t>(p[0] * 256 + p[1]));
                s.haveActive = true;
            }
            s.Say("200 ok");
        } else if (verb == "EPSV") {
            if (s.passiveListener >= 0) ::close(s.passiveListener);
            int port = 0;
            s.passiveListener = LoopbackListener(s.receiveBuffer, &port);
            s.Say("229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
        } else if (verb == "ABOR") {
            s.Say("225 nothing to abort");
        } else if (verb == "NOOP") {
            s.Say("200 ok");
        } else if (verb == "QUIT") {
            s.Say("221 bye");
            break;
        } else {
            s.Say("502 not here");
        }
    }
    // A handler that takes the listener over must set passiveListener to -1, or it is closed here.
    if (s.passiveListener >= 0) ::close(s.passiveListener);
}

}  // namespace orv::test
