#include "tls_stream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cerrno>
#include <deque>
#include <iterator>
#include <cstring>

#include "socket_io.h"

namespace orv {

namespace {

SSL_CTX* Ctx(const TlsContext& context) {
    return static_cast<SSL_CTX*>(context.Raw());
}

// The OpenSSL errors queued on this thread, as one line; the queue is left empty.
std::string QueuedErrors() {
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty()) text.append("; ");
        text.append(line);
    }
    return text;
}

// The socket a BIO reads and writes, through the client's SocketApi.
struct BioTarget {
    SocketApi* api = nullptr;
    int fd = -1;
    int error = 0;  // errno of the last failed call
};

int BioWrite(BIO* bio, const char* data, int size) {
    auto* target = static_cast<BioTarget*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n = target->api->Send(target->fd, data, static_cast<std::size_t>(size), 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
        target->error = errno;
        return -1;
    }
}

int BioRead(BIO* bio, char* data, int size) {
    auto* target = static_cast<BioTarget*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    for (;;) {
        const ssize_t n = target->api->Recv(target->fd, data, static_cast<std::size_t>(size), 0);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
        target->error = errno;
        return -1;
    }
}

long BioCtrl(BIO* /*bio*/, int command, long /*num*/, void* /*ptr*/) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;  // writes go straight to the socket
}

int BioCreate(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* SocketBioMethod() {
    // Made once and kept for the life of the process.
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvesta socket");
        BIO_meth_set_write(m, BioWrite);
        BIO_meth_set_read(m, BioRead);
        BIO_meth_set_ctrl(m, BioCtrl);
        BIO_meth_set_create(m, BioCreate);
        return m;
    }();
    return method;
}

int StreamIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

bool IsAddressLiteral(const std::string& host) {
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1;
}

}  // namespace

// --- TlsContext ----------------------------------------------------------------------------------

// The resumable sessions a server gave the connections of one control connection, newest
// first. OpenSSL lets a TLS 1.3 session resume one connection only (the session object a
// connection resumed is no longer resumable after the handshake), and servers differ in what
// they give back: some take each ticket once and send a new one on every data connection,
// others send none on some data connections and take an old ticket again. So the pool keeps
// copies that no connection ever holds, hands out a fresh copy each time, prefers a ticket not
// offered yet, and offers the newest one again rather than none (a full handshake would be
// refused by a server that requires the control connection's session).
struct SessionPool {
    static constexpr std::size_t kMaxSessions = 8;
    struct Kept {
        SSL_SESSION* session = nullptr;
        bool offered = false;
    };
    std::deque<Kept> sessions;

    ~SessionPool() {
        for (const Kept& kept : sessions) SSL_SESSION_free(kept.session);
    }
    // Takes the reference of `session`, which no connection may hold.
    void Add(SSL_SESSION* session) {
        sessions.push_front({session, false});
        if (sessions.size() <= kMaxSessions) return;
        // The oldest offered one goes first: the others are worth more.
        auto drop = std::prev(sessions.end());
        for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
            if (it->offered) {
                drop = std::prev(it.base());
                break;
            }
        }
        SSL_SESSION_free(drop->session);
        sessions.erase(drop);
    }
    // A copy of the session to resume, the caller's to free (null when there is none).
    SSL_SESSION* Take() {
        if (sessions.empty()) return nullptr;
        Kept* chosen = &sessions.front();
        for (Kept& kept : sessions) {
            if (!kept.offered) {
                chosen = &kept;
                break;
            }
        }
        chosen->offered = true;
        return SSL_SESSION_dup(chosen->session);
    }
};

struct TlsStream::Impl {
    SSL* ssl = nullptr;
    BioTarget target;
    std::shared_ptr<SessionPool> pool = std::make_shared<SessionPool>();

    ~Impl() {
        if (ssl) SSL_free(ssl);
    }
};

namespace {

// Sessions arrive after the handshake under TLS 1.3 (tickets read with later data) and with it
// under TLS 1.2; the newest one is what a data connection resumes.
int KeepSession(SSL* ssl, SSL_SESSION* session) {
    auto* impl = static_cast<TlsStream::Impl*>(SSL_get_ex_data(ssl, StreamIndex()));
    if (!impl || !SSL_SESSION_is_resumable(session)) return 0;
    // The connection holds `session` and may yet spoil it (an end without shutdown makes it
    // unresumable): the pool keeps a copy of its own.
    SSL_SESSION* copy = SSL_SESSION_dup(session);
    if (!copy) return 0;
    impl->pool->Add(copy);
    return 0;  // the connection keeps its own reference
}

}  // namespace

std::shared_ptr<TlsContext> TlsContext::Make(FtpError* err) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return Fail(err, FtpErrorKind::Tls, "TLS: " + QueuedErrors()), nullptr;
    std::shared_ptr<TlsContext> context(new TlsContext);
    context->m_ctx = ctx;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // The certificate is judged after the handshake, so that a pinned one can be accepted.
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // The end of a data connection is confirmed by the server's reply on the protected control
    // connection, so a peer that closes without the TLS end-of-stream alert is no truncation.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, KeepSession);
    return context;
}

TlsContext::~TlsContext() {
    if (m_ctx) SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx));
}

void* TlsContext::Raw() const {
    std::call_once(m_trustRead, [this] { SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(m_ctx)); });
    return m_ctx;
}

// --- TlsStream -----------------------------------------------------------------------------------

TlsStream::TlsStream(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TlsStream::~TlsStream() {
    Drop();
}

std::unique_ptr<TlsStream> TlsStream::Make(const TlsContext& context, SocketApi& api, int fd,
                                           const std::string& host, const TlsStream* resumeFrom,
                                           FtpError* err) {
    ERR_clear_error();
    auto impl = std::make_unique<Impl>();
    impl->target.api = &api;
    impl->target.fd = fd;
    impl->ssl = SSL_new(Ctx(context));
    BIO* bio = impl->ssl ? BIO_new(SocketBioMethod()) : nullptr;
    if (!bio) return Fail(err, FtpErrorKind::Tls, "TLS: " + QueuedErrors()), nullptr;
    BIO_set_data(bio, &impl->target);
    SSL_set_bio(impl->ssl, bio, bio);
    SSL_set_ex_data(impl->ssl, StreamIndex(), impl.get());
    bool named = true;
    if (IsAddressLiteral(host)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl->ssl), host.c_str()) == 1;
    } else {
        // The server name for SNI (SSL_set_tlsext_host_name, written without its C cast).
        named = SSL_set1_host(impl->ssl, host.c_str()) == 1 &&
                SSL_ctrl(impl->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                         const_cast<char*>(host.c_str())) == 1;
    }
    if (!named) return Fail(err, FtpErrorKind::Tls, "TLS: the host name cannot be checked: " + host), nullptr;
    if (resumeFrom) {
        impl->pool = resumeFrom->m_impl->pool;
        if (SSL_SESSION* session = impl->pool->Take()) {
            SSL_set_session(impl->ssl, session);
            SSL_SESSION_free(session);
        }
    }
    SSL_set_connect_state(impl->ssl);
    return std::unique_ptr<TlsStream>(new TlsStream(std::move(impl)));
}

TlsStream::Step TlsStream::Finish(int rc, const char* what, FtpError* err) {
    const int code = SSL_get_error(m_impl->ssl, rc);
    if (code == SSL_ERROR_WANT_READ) return Step::WantRead;
    if (code == SSL_ERROR_WANT_WRITE) return Step::WantWrite;
    std::string text = std::string("TLS ") + what + ": ";
    if (code == SSL_ERROR_SYSCALL && m_impl->target.error != 0) {
        text.append(std::strerror(m_impl->target.error));
    } else if (code == SSL_ERROR_SYSCALL || code == SSL_ERROR_ZERO_RETURN) {
        text.append("the connection was closed");
    } else {
        const std::string queued = QueuedErrors();
        text.append(queued.empty() ? "failed" : queued);
    }
    ERR_clear_error();
    Fail(err, code == SSL_ERROR_ZERO_RETURN ? FtpErrorKind::Closed : FtpErrorKind::Tls, std::move(text));
    return Step::Failed;
}

TlsStream::Step TlsStream::Handshake(FtpError* err) {
    ERR_clear_error();
    m_impl->target.error = 0;
    const int rc = SSL_do_handshake(m_impl->ssl);
    return rc == 1 ? Step::Done : Finish(rc, "handshake", err);
}

TlsStream::Step TlsStream::Write(const char* data, std::size_t size, std::size_t* written, FtpError* err) {
    ERR_clear_error();
    m_impl->target.error = 0;
    *written = 0;
    const int rc = SSL_write_ex(m_impl->ssl, data, size, written);
    return rc == 1 ? Step::Done : Finish(0, "send", err);
}

TlsStream::Step TlsStream::Read(char* buffer, std::size_t capacity, std::size_t* got, FtpError* err) {
    ERR_clear_error();
    m_impl->target.error = 0;
    *got = 0;
    const int rc = SSL_read_ex(m_impl->ssl, buffer, capacity, got);
    if (rc == 1) return Step::Done;
    const int code = SSL_get_error(m_impl->ssl, 0);
    // The peer's end-of-stream alert, or an end without it (see the context).
    if (code == SSL_ERROR_ZERO_RETURN) return Step::Done;
    return Finish(0, "receive", err);
}

TlsStream::Step TlsStream::Shutdown(FtpError* err) {
    ERR_clear_error();
    m_impl->target.error = 0;
    const int rc = SSL_shutdown(m_impl->ssl);
    if (rc >= 0) return Step::Done;  // sent; the peer's answer is not waited for here
    return Finish(rc, "end", err);
}

TlsStream::Step TlsStream::AwaitPeerEnd() {
    ERR_clear_error();
    m_impl->target.error = 0;
    // After our end, SSL_shutdown reads: records up to the peer's end, tickets taken on the way.
    const int rc = SSL_shutdown(m_impl->ssl);
    if (rc == 1) return Step::Done;
    const int code = SSL_get_error(m_impl->ssl, rc);
    ERR_clear_error();
    if (code == SSL_ERROR_WANT_READ) return Step::WantRead;
    if (code == SSL_ERROR_WANT_WRITE) return Step::WantWrite;
    return Step::Done;  // the peer closed without its end, or broke off: nothing more to read
}

void TlsStream::Drop() {
    if (!m_impl || !m_impl->ssl) return;
    // A connection freed without a shutdown makes its session unusable for resumption; the
    // quiet shutdown marks it ended without sending the peer anything.
    SSL_set_quiet_shutdown(m_impl->ssl, 1);
    SSL_shutdown(m_impl->ssl);
    ERR_clear_error();
}

std::string TlsStream::PeerCertificateDer() const {
    X509* cert = SSL_get0_peer_certificate(m_impl->ssl);
    if (!cert) return {};
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0) return {};
    std::string out(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    return out;
}

bool TlsStream::Verified(std::string* reason, bool* wrongHost) const {
    if (wrongHost) *wrongHost = false;
    if (!SSL_get0_peer_certificate(m_impl->ssl)) {
        if (reason) *reason = "the server sent no certificate";
        return false;
    }
    const long result = SSL_get_verify_result(m_impl->ssl);
    if (result == X509_V_OK) return true;
    if (reason) *reason = X509_verify_cert_error_string(result);
    if (wrongHost)
        *wrongHost = result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_IP_ADDRESS_MISMATCH;
    return false;
}

bool TlsStream::Resumed() const {
    return SSL_session_reused(m_impl->ssl) == 1;
}

std::string TlsStream::Description() const {
    return std::string(SSL_get_version(m_impl->ssl)) + ", " + SSL_get_cipher_name(m_impl->ssl);
}

}  // namespace orv
