#pragma once
// The one layer through which the FTP client touches sockets.
//
// Every system call goes through a SocketApi, so that a test can substitute one that returns
// short sends, EINTR or failures. Sockets are non-blocking and every wait is a poll() bounded by
// a time-out that also watches the AbortSwitch's wake-up descriptor: AbortSwitch::Abort(),
// called from any thread, makes every blocked call of the sockets registered with it return at
// once with FtpErrorKind::Aborted.
//
// A connected TcpSocket may be turned into TLS (StartTls); from then on SendAll and Receive go
// through TLS, with the same bounded, abortable waits.

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftp_error.h"
#include "tls_stream.h"

namespace orv {

class SocketApi {
public:
    virtual ~SocketApi() = default;
    virtual int Socket(int domain, int type, int protocol);
    virtual int Connect(int fd, const sockaddr* addr, socklen_t len);
    virtual int Bind(int fd, const sockaddr* addr, socklen_t len);
    virtual int Listen(int fd, int backlog);
    virtual int Accept(int fd, sockaddr* addr, socklen_t* len);
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
    virtual ssize_t Send(int fd, const void* data, std::size_t size, int flags);
    virtual ssize_t Recv(int fd, void* data, std::size_t size, int flags);
    virtual int Shutdown(int fd, int how);
    virtual int Close(int fd);
    virtual int GetAddrInfo(const char* host, const char* port, const addrinfo* hints, addrinfo** out);
    // Bytes written to a TCP socket that the peer has not acknowledged yet (SIOCOUTQ).
    virtual int UnsentBytes(int fd, int* count);

    // The process-wide POSIX implementation; never destroyed, so that a name lookup abandoned
    // on a helper thread may still use it at any time.
    static SocketApi& Posix();
};

// A cross-thread stop for blocked socket calls. Sockets register their descriptor while open;
// Abort() shuts every registered one down and wakes every poll. It stays set until Reset().
class AbortSwitch {
public:
    AbortSwitch();
    ~AbortSwitch();
    AbortSwitch(const AbortSwitch&) = delete;
    AbortSwitch& operator=(const AbortSwitch&) = delete;

    void Abort();  // any thread
    bool Aborted() const { return m_aborted.load(std::memory_order_acquire); }
    void Reset();  // owner's thread, when nothing is blocked
    int WakeFd() const { return m_wakeFd; }

    void Register(int fd);
    void Unregister(int fd);

private:
    std::atomic<bool> m_aborted{false};
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::vector<int> m_fds;
};

// A socket address with its length, printable as "1.2.3.4:21" or "[::1]:21".
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int Family() const { return storage.ss_family; }
    int Port() const;
    void SetPort(int port);
    std::string Host() const;  // numeric, without brackets
    std::string ToString() const;
    const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// One TCP socket. Move-only; closes itself. Every call takes its own time-out in milliseconds.
class TcpSocket {
public:
    TcpSocket() = default;
    TcpSocket(SocketApi* api, std::shared_ptr<AbortSwitch> abort);
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    [[nodiscard]] bool Connect(const SocketAddress& address, int timeoutMs, FtpError* err);
    // Listens on `local` (its port replaced by one the kernel picks).
    [[nodiscard]] bool Listen(const SocketAddress& local, FtpError* err);
    // Waits for one connection on a listening socket.
    [[nodiscard]] bool Accept(int timeoutMs, TcpSocket* accepted, SocketAddress* peer, FtpError* err);
    // Sends everything or fails.
    [[nodiscard]] bool SendAll(const char* data, std::size_t size, int timeoutMs, FtpError* err);
    // Bytes received (> 0), 0 at the end of the stream, -1 on failure.
    long Receive(char* buffer, std::size_t capacity, int timeoutMs, FtpError* err);

    // The TLS handshake as the client, resuming the session of `resumeFrom` when given; the
    // certificate is not judged here (see TlsStream).
    [[nodiscard]] bool StartTls(const TlsContext& context, const std::string& host,
                                const TlsStream* resumeFrom, int timeoutMs, FtpError* err);
    // Null while the connection is plain.
    const TlsStream* Tls() const { return m_tls.get(); }

    void ShutdownSend();
    void SetNoDelay();
    // Without a word to the peer: under TLS, a cut stream is not made to look complete.
    void Close();
    // The end of what was sent: under TLS the end-of-stream alert first, then Close().
    [[nodiscard]] bool CloseSending(int timeoutMs, FtpError* err);
    // Closes at once, dropping what is still queued to send: the peer sees a reset, never an
    // end of stream it could take for the end of a file.
    void Discard();
    bool IsOpen() const { return m_fd >= 0; }
    bool LocalAddress(SocketAddress* out) const;
    bool PeerAddress(SocketAddress* out) const;
    // Bytes sent that the peer has not acknowledged yet; false when that cannot be told.
    bool UnsentBytes(std::int64_t* count) const;

private:
    // Waits until `events` are ready on the socket: 1 ready, 0 time-out/abort (err set), -1 error.
    int Wait(short events, int timeoutMs, FtpError* err);
    bool Open(int family, FtpError* err);
    // Waits for what a TLS step asked for: true to try again.
    bool WaitTls(int step, int timeoutMs, FtpError* err);

    SocketApi* m_api = nullptr;
    std::shared_ptr<AbortSwitch> m_abort;
    int m_fd = -1;
    std::unique_ptr<TlsStream> m_tls;
};

}  // namespace orv
