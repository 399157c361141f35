/*
 * Carries TCP and TLS traffic over non-blocking sockets with bounded, abortable waits. An
 * operation is tried first; if it would block, the socket is polled together with the abort
 * switch's eventfd, and then it is tried again. The switch holds the numbers of open descriptors,
 * so a socket registers on opening and unregisters before closing. Once a TLS stream is installed,
 * sending and receiving pass through it, and its wishes to read or write become the same kind of
 * wait. After a failure the abort flag is checked, because an abort shows up as an ordinary socket
 * error or end of stream.
 */
#include "socket_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tls_stream.h"

namespace orv {

namespace {

// Takes the error as an argument so that callers can save errno before a Close() that may change
// it.
std::string ErrnoText(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

}  // namespace

// --- SocketApi: plain forwarding to POSIX --------------------------------------------------------

int SocketApi::Socket(int domain, int type, int protocol) {
    return ::socket(domain, type, protocol);
}
int SocketApi::Connect(int fd, const sockaddr* addr, socklen_t len) {
    return ::connect(fd, addr, len);
}
int SocketApi::Bind(int fd, const sockaddr* addr, socklen_t len) {
    return ::bind(fd, addr, len);
}
int SocketApi::Listen(int fd, int backlog) {
    return ::listen(fd, backlog);
}
int SocketApi::Accept(int fd, sockaddr* addr, socklen_t* len) {
    // On Linux an accepted socket does not inherit O_NONBLOCK from the listening one, so both
    // flags are asked for here.
    return ::accept4(fd, addr, len, SOCK_NONBLOCK | SOCK_CLOEXEC);
}
int SocketApi::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}
ssize_t SocketApi::Send(int fd, const void* data, std::size_t size, int flags) {
    // Without MSG_NOSIGNAL, sending to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process; with it, the call fails with EPIPE.
    return ::send(fd, data, size, flags | MSG_NOSIGNAL);
}
ssize_t SocketApi::Recv(int fd, void* data, std::size_t size, int flags) {
    return ::recv(fd, data, size, flags);
}
int SocketApi::Shutdown(int fd, int how) {
    return ::shutdown(fd, how);
}
int SocketApi::Close(int fd) {
    return ::close(fd);
}
int SocketApi::GetAddrInfo(const char* host, const char* port, const addrinfo* hints, addrinfo** out) {
    return ::getaddrinfo(host, port, hints, out);
}

int SocketApi::UnsentBytes(int fd, int* count) {
    return ::ioctl(fd, SIOCOUTQ, count);
}

SocketApi& SocketApi::Posix() {
    // Allocated and never deleted, so no static destructor can take it from a thread still running
    // at exit.
    static SocketApi* const api = new SocketApi;
    return *api;
}

// --- AbortSwitch ---------------------------------------------------------------------------------

AbortSwitch::AbortSwitch() {
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

AbortSwitch::~AbortSwitch() {
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

// The flag is set before anything is woken, so a thread that returns from poll() or from a failed
// call already sees it. Waiters do not read the eventfd, so it stays readable and wakes all of
// them, including those that start to poll later.
void AbortSwitch::Abort() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted.store(true, std::memory_order_release);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
    }
    // Shutting down is what makes a peer-side wait end too; registered descriptors are never
    // closed while the mutex is held, so none of them can be a reused number.
    for (int fd : m_fds) ::shutdown(fd, SHUT_RDWR);
}

void AbortSwitch::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_aborted.store(false, std::memory_order_release);
    std::uint64_t value = 0;
    if (m_wakeFd >= 0) {
        // One read sets the counter back to 0 however often Abort() was called. If it was not
        // called, the non-blocking read just fails. Left undrained, the descriptor would end each
        // later poll at once.
        [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &value, sizeof value);
    }
}

void AbortSwitch::Register(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fds.push_back(fd);
    // Covers an abort that came after the socket's own check but before its registration, when the
    // loop in Abort() could not see this descriptor.
    if (m_aborted.load(std::memory_order_acquire)) ::shutdown(fd, SHUT_RDWR);
}

// Waits for a running Abort() to let go of the mutex; after that the descriptor may be closed and
// its number reused without being shut down by mistake.
void AbortSwitch::Unregister(int fd) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fds.erase(std::remove(m_fds.begin(), m_fds.end(), fd), m_fds.end());
}

// --- SocketAddress -------------------------------------------------------------------------------

int SocketAddress::Port() const {
    if (Family() == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
    if (Family() == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
    return 0;
}

// Does nothing unless the family is already set. The port is cut to 16 bits, so the caller must
// keep it within 0 to 65535.
void SocketAddress::SetPort(int port) {
    const auto p = htons(static_cast<std::uint16_t>(port));
    if (Family() == AF_INET) reinterpret_cast<sockaddr_in*>(&storage)->sin_port = p;
    if (Family() == AF_INET6) reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = p;
}

// Gives an empty string for other families, since `text` starts zeroed.
std::string SocketAddress::Host() const {
    char text[INET6_ADDRSTRLEN] = {};
    if (Family() == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text, sizeof text);
    } else if (Family() == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text, sizeof text);
    }
    return text;
}

std::string SocketAddress::ToString() const {
    const std::string host = Host();
    const std::string port = std::to_string(Port());
    return Family() == AF_INET6 ? "[" + host + "]:" + port : host + ":" + port;
}

// --- TcpSocket -----------------------------------------------------------------------------------

TcpSocket::TcpSocket(SocketApi* api, std::shared_ptr<AbortSwitch> abort)
    : m_api(api), m_abort(std::move(abort)) {}

TcpSocket::~TcpSocket() {
    Close();
}

// The switch knows the socket by its descriptor number, so the registration carries over without a
// new call. Setting the source to -1 keeps its destructor from closing the descriptor that now
// belongs here.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : m_api(other.m_api), m_abort(std::move(other.m_abort)), m_fd(other.m_fd), m_tls(std::move(other.m_tls)) {
    other.m_fd = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // Has to come before the members are replaced: the old descriptor must be unregistered
        // from the old switch and closed through the old SocketApi.
        Close();
        m_api = other.m_api;
        m_abort = std::move(other.m_abort);
        m_fd = other.m_fd;
        m_tls = std::move(other.m_tls);
        other.m_fd = -1;
    }
    return *this;
}

// Closes what the object held before, so an object can be used again for another connection.
bool TcpSocket::Open(int family, FtpError* err) {
    Close();
    if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted");
    m_fd = m_api->Socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return Fail(err, FtpErrorKind::System, ErrnoText("socket", errno));
    if (m_abort) m_abort->Register(m_fd);
    return true;
}

// The order matters: the TLS stream works on this descriptor and goes first, and unregistering
// comes before closing, or an Abort() in between could shut down a stranger's socket with the same
// number. Calling it again is harmless, as the descriptor is then -1.
void TcpSocket::Close() {
    m_tls.reset();
    if (m_fd < 0) return;
    if (m_abort) m_abort->Unregister(m_fd);
    m_api->Close(m_fd);
    m_fd = -1;
}

void TcpSocket::Discard() {
    if (m_fd < 0) return;
    // Lingering switched on with zero seconds makes close() drop the send queue and reset the
    // connection, so it has to be set before Close().
    const linger now{1, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    Close();
}

void TcpSocket::SetNoDelay() {
    const int one = 1;
    if (m_fd >= 0) ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Ends only the sending direction of the TCP connection; receiving goes on. It sends no TLS alert,
// so CloseSending does that first.
void TcpSocket::ShutdownSend() {
    if (m_fd >= 0) m_api->Shutdown(m_fd, SHUT_WR);
}

// The deadline is fixed once, so interruptions and early wake-ups do not lengthen the wait. A
// time-out of 0 still polls once and so can find a socket that is ready.
int TcpSocket::Wait(short events, int timeoutMs, FtpError* err) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted"), 0;
        pollfd fds[2] = {{m_fd, events, 0}, {m_abort ? m_abort->WakeFd() : -1, POLLIN, 0}};
        const int rc = m_api->Poll(fds, 2, RemainingMs(deadline));
        if (rc < 0) {
            if (errno == EINTR) continue;
            return Fail(err, FtpErrorKind::System, ErrnoText("poll", errno)), -1;
        }
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted"), 0;
        // Any event counts, POLLERR and POLLHUP too: the caller's next call on the socket then
        // reports the actual error.
        if (rc > 0 && fds[0].revents != 0) return 1;
        if (RemainingMs(deadline) == 0) return Fail(err, FtpErrorKind::Timeout, "timed out"), 0;
    }
}

// On failure the socket is closed again, so the caller can go on to the next address with the same
// object.
bool TcpSocket::Connect(const SocketAddress& address, int timeoutMs, FtpError* err) {
    if (!Open(address.Family(), err)) return false;
    if (m_api->Connect(m_fd, address.Raw(), address.length) < 0) {
        // An interrupted connect() continues in the background just like one in progress, so both
        // are waited for; calling it again would not restart it.
        if (errno != EINPROGRESS && errno != EINTR) {
            const int e = errno;
            Close();
            return Fail(err, FtpErrorKind::System, ErrnoText("connect", e));
        }
        if (Wait(POLLOUT, timeoutMs, err) != 1) {
            Close();
            return false;
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        // Writable only means that the attempt has ended. SO_ERROR tells how: 0 for connected, or
        // for example ECONNREFUSED.
        if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len) < 0) soError = errno;
        if (soError != 0) {
            Close();
            return Fail(err, FtpErrorKind::System, ErrnoText("connect", soError));
        }
    }
    // Catches an abort that arrived when connect() succeeded at once or just after the wait, so
    // that no aborted connection is handed out.
    if (m_abort && m_abort->Aborted()) {
        Close();
        return Fail(err, FtpErrorKind::Aborted, "aborted");
    }
    return true;
}

bool TcpSocket::Listen(const SocketAddress& local, FtpError* err) {
    SocketAddress any = local;
    // Port 0 lets the kernel choose; LocalAddress() tells afterwards which port it took.
    any.SetPort(0);
    if (!Open(local.Family(), err)) return false;
    if (m_api->Bind(m_fd, any.Raw(), any.length) < 0 || m_api->Listen(m_fd, 1) < 0) {
        const int e = errno;
        Close();
        return Fail(err, FtpErrorKind::System, ErrnoText("listen", e));
    }
    return true;
}

// Tries first and waits only when nobody is queued. All rounds share one deadline, so connections
// that vanish before they are taken (ECONNABORTED) do not extend it.
bool TcpSocket::Accept(int timeoutMs, TcpSocket* accepted, SocketAddress* peer, FtpError* err) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        SocketAddress from;
        // accept reads this as the room available and overwrites it with the real length of the
        // address.
        from.length = sizeof from.storage;
        const int fd = m_api->Accept(m_fd, reinterpret_cast<sockaddr*>(&from.storage), &from.length);
        if (fd >= 0) {
            *accepted = TcpSocket(m_api, m_abort);
            // The assignment above has closed whatever `accepted` held. The new descriptor is
            // registered by hand because it did not come from Open().
            accepted->m_fd = fd;
            if (m_abort) m_abort->Register(fd);
            if (peer) *peer = from;
            return true;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            return Fail(err, FtpErrorKind::System, ErrnoText("accept", errno));
        if (Wait(POLLIN, RemainingMs(deadline), err) != 1) return false;
    }
}

// Turns a TLS step into the matching wait. WantRead can come up while sending and WantWrite while
// receiving, so the step decides the direction, not the caller. Any other step gives false and
// leaves `err` as the TLS call set it, unless an abort was the cause.
bool TcpSocket::WaitTls(int step, int timeoutMs, FtpError* err) {
    if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted");
    const auto want = static_cast<TlsStream::Step>(step);
    if (want == TlsStream::Step::WantRead) return Wait(POLLIN, timeoutMs, err) == 1;
    if (want == TlsStream::Step::WantWrite) return Wait(POLLOUT, timeoutMs, err) == 1;
    // A socket shut down by an abort fails the TLS step: say why.
    if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted");
    return false;
}

// The stream becomes a member only after the handshake is done. On failure it is dropped and the
// socket stays open but unusable for plain traffic, since handshake bytes may already have gone
// out; the caller has to close it.
bool TcpSocket::StartTls(const TlsContext& context, const std::string& host, const TlsStream* resumeFrom,
                         int timeoutMs, FtpError* err) {
    if (m_fd < 0) return Fail(err, FtpErrorKind::Closed, "not connected");
    std::unique_ptr<TlsStream> tls = TlsStream::Make(context, *m_api, m_fd, host, resumeFrom, err);
    if (!tls) return false;
    // One time-out for the whole handshake.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const TlsStream::Step step = tls->Handshake(err);
        if (step == TlsStream::Step::Done) break;
        if (step == TlsStream::Step::Failed || RemainingMs(deadline) == 0) {
            if (step != TlsStream::Step::Failed) Fail(err, FtpErrorKind::Timeout, "TLS handshake timed out");
            // Called only for its effect on `err`: if an abort broke the handshake, the error
            // becomes Aborted. With Failed it does not wait.
            WaitTls(static_cast<int>(TlsStream::Step::Failed), 0, err);
            return false;
        }
        if (!WaitTls(static_cast<int>(step), RemainingMs(deadline), err)) return false;
    }
    m_tls = std::move(tls);
    return true;
}

// Alert, half-close and the wait for the peer share one deadline. The result tells only whether
// the alert went out; a peer that never closes its side uses up the remaining time but does not
// turn success into failure. The socket is closed in either case.
bool TcpSocket::CloseSending(int timeoutMs, FtpError* err) {
    if (!m_tls || m_fd < 0) {
        Close();
        return true;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = true;
    for (;;) {
        const TlsStream::Step step = m_tls->Shutdown(err);
        if (step == TlsStream::Step::Done) break;
        if (step == TlsStream::Step::Failed || !WaitTls(static_cast<int>(step), RemainingMs(deadline), err)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        // Closing with unread bytes (TLS session tickets the server sent and nobody read) would
        // reset the connection, and a reset may cost the server the last bytes it had not read
        // yet. So: the end of sending, then the server's end, read through TLS so that the
        // tickets it gave are kept for the next data connection.
        ShutdownSend();
        for (;;) {
            // Failed also ends this loop, because WaitTls returns false for it.
            const TlsStream::Step step = m_tls->AwaitPeerEnd();
            if (step == TlsStream::Step::Done ||
                !WaitTls(static_cast<int>(step), RemainingMs(deadline), nullptr))
                break;
        }
    }
    Close();
    return ok;
}

// On failure part of the data may already be sent, and the caller is not told how much. A size of
// 0 succeeds without touching the network.
bool TcpSocket::SendAll(const char* data, std::size_t size, int timeoutMs, FtpError* err) {
    if (m_fd < 0) return Fail(err, FtpErrorKind::Closed, "not connected");
    // Under TLS this loop ends only with nothing left or by returning, so the plain loop below
    // never sends unencrypted bytes. After a wait, the same data and size are offered again, since
    // nothing was counted as written.
    while (m_tls && size > 0) {
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted");
        std::size_t written = 0;
        const TlsStream::Step step = m_tls->Write(data, size, &written, err);
        if (step == TlsStream::Step::Done) {
            data += written;
            size -= written;
            continue;
        }
        // The time-out counts from the last progress, as below.
        if (!WaitTls(static_cast<int>(step), timeoutMs, err)) return false;
    }
    while (size > 0) {
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted");
        const ssize_t n = m_api->Send(m_fd, data, size, 0);
        if (n > 0) {
            // Short sends are normal: if 4 of 10 bytes are taken, the next round offers the
            // remaining 6.
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The time-out counts from the last progress, not from the start of a long send.
            if (Wait(POLLOUT, timeoutMs, err) != 1) return false;
            continue;
        }
        // After Abort() has shut the socket down, send fails with EPIPE; this reports the cause
        // instead.
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted");
        return Fail(err, n == 0 ? FtpErrorKind::Closed : FtpErrorKind::System,
                    n == 0 ? std::string("connection closed") : ErrnoText("send", errno));
    }
    return true;
}

// Returns as soon as some bytes are there, often fewer than `capacity`, so callers must loop to
// get a full message. `capacity` must be above 0, or the 0 returned would look like the end of the
// stream.
long TcpSocket::Receive(char* buffer, std::size_t capacity, int timeoutMs, FtpError* err) {
    if (m_fd < 0) return Fail(err, FtpErrorKind::Closed, "not connected"), -1;
    while (m_tls) {
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted"), -1;
        std::size_t got = 0;
        const TlsStream::Step step = m_tls->Read(buffer, capacity, &got, err);
        if (step == TlsStream::Step::Done) {
            if (got == 0 && m_abort && m_abort->Aborted())
                return Fail(err, FtpErrorKind::Aborted, "aborted"), -1;
            return static_cast<long>(got);
        }
        // The time-out starts afresh for each wait, so it limits silence on the line and not the
        // whole call.
        if (!WaitTls(static_cast<int>(step), timeoutMs, err)) return -1;
    }
    for (;;) {
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted"), -1;
        const ssize_t n = m_api->Recv(m_fd, buffer, capacity, 0);
        if (n >= 0) {
            // A shut-down socket reads as the end of the stream: tell an abort apart from it.
            if (n == 0 && m_abort && m_abort->Aborted())
                return Fail(err, FtpErrorKind::Aborted, "aborted"), -1;
            return static_cast<long>(n);
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (Wait(POLLIN, timeoutMs, err) != 1) return -1;
            continue;
        }
        if (m_abort && m_abort->Aborted()) return Fail(err, FtpErrorKind::Aborted, "aborted"), -1;
        return Fail(err, FtpErrorKind::System, ErrnoText("recv", errno)), -1;
    }
}

// The length goes in as the room available and comes back as the real size, so it is changed even
// when the result is false.
bool TcpSocket::LocalAddress(SocketAddress* out) const {
    out->length = sizeof out->storage;
    return m_fd >= 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&out->storage), &out->length) == 0;
}

// A finished SendAll only means that the kernel took the bytes; this tells how many are still on
// their way. `count` is left alone when the result is false.
bool TcpSocket::UnsentBytes(std::int64_t* count) const {
    int unsent = 0;
    if (m_fd < 0 || m_api->UnsentBytes(m_fd, &unsent) < 0 || unsent < 0) return false;
    *count = unsent;
    return true;
}

// Fails while the socket is not connected, a listening one included.
bool TcpSocket::PeerAddress(SocketAddress* out) const {
    out->length = sizeof out->storage;
    return m_fd >= 0 && ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&out->storage), &out->length) == 0;
}

}  // namespace orv
