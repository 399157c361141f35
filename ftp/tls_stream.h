#pragma once
// TLS on one TCP connection of the FTP client, always as the TLS client.
//
// The stream reads and writes its socket through the SocketApi, so the test seam works for TLS
// connections too. It never blocks: every call does what it can and says what it waits for;
// the socket (TcpSocket) does the bounded, abortable waiting. Certificates are verified
// against the system's trust store with the host name checked, but a certificate that does not
// verify does not end the handshake: the caller decides (a pinned fingerprint may accept it).

#include <memory>
#include <mutex>
#include <string>

#include "ftp_error.h"

namespace orv {

class SocketApi;

// The client's TLS settings, shared by a control connection and its data connections.
class TlsContext {
public:
    // Trust anchors: OpenSSL's default verify paths (the system store, or SSL_CERT_FILE and
    // SSL_CERT_DIR when set).
    static std::shared_ptr<TlsContext> Make(FtpError* err);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    // SSL_CTX*, its trust anchors read at the first use: a client that stays plain (a server
    // that offers no TLS) never pays for reading the store.
    void* Raw() const;

private:
    TlsContext() = default;
    void* m_ctx = nullptr;
    mutable std::once_flag m_trustRead;
};

class TlsStream {
public:
    enum class Step { Done, WantRead, WantWrite, Failed };

    // `host` is checked against the certificate (a name or a numeric address); `resumeFrom`,
    // when given, is a stream whose session this one resumes (a data connection resumes the
    // control connection's).
    static std::unique_ptr<TlsStream> Make(const TlsContext& context, SocketApi& api, int fd,
                                           const std::string& host, const TlsStream* resumeFrom,
                                           FtpError* err);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    Step Handshake(FtpError* err);
    Step Write(const char* data, std::size_t size, std::size_t* written, FtpError* err);
    // Done with *got == 0: the peer ended the stream.
    Step Read(char* buffer, std::size_t capacity, std::size_t* got, FtpError* err);
    // Sends the end-of-stream alert (the peer then knows nothing was cut).
    Step Shutdown(FtpError* err);
    // After Shutdown: reads until the peer has ended too (Done also when it broke off).
    Step AwaitPeerEnd();
    // Forgets the connection without telling the peer; the session stays resumable.
    void Drop();

    // After the handshake:
    std::string PeerCertificateDer() const;
    // The chain leads to a trusted root and names the host; otherwise false with the reason
    // and, when the only fault found is the name, `wrongHost` set.
    bool Verified(std::string* reason, bool* wrongHost) const;
    bool Resumed() const;
    // "TLSv1.3, TLS_AES_256_GCM_SHA384".
    std::string Description() const;

    struct Impl;  // OpenSSL's objects, kept out of this header

private:
    explicit TlsStream(std::unique_ptr<Impl> impl);
    Step Finish(int rc, const char* what, FtpError* err);

    std::unique_ptr<Impl> m_impl;
};

}  // namespace orv
