#pragma once
// FTP over TLS for the client: AUTH TLS on the control connection (or TLS from the first byte
// for an ftps:// server), the judgement of the server's certificate, PBSZ 0 / PROT P, and TLS
// on every data connection, resuming the control connection's session (servers may refuse a
// data connection that does not).
//
// "When offered": FEAT is asked before the login; a FEAT list without AUTH TLS means no TLS,
// and so does a refused AUTH TLS when FEAT gave no list. A server that lists AUTH TLS and then
// refuses it, or one reached over TLS before, is not given the login in plain text.

#include <memory>
#include <string>
#include <string_view>

#include "ftp_control.h"
#include "ftp_error.h"
#include "socket_io.h"
#include "tls_options.h"
#include "tls_stream.h"

namespace orv {

// The texts of TLS (log lines and refusals).
inline constexpr int kTextTlsOn = 850;
inline constexpr int kTextTlsNotOffered = 851;
inline constexpr int kTextCertificateNotVerified = 852;
inline constexpr int kTextCertificateFingerprint = 853;
inline constexpr int kTextCertificateNotPinned = 854;
inline constexpr int kTextTlsRequired = 855;
inline constexpr int kTextTlsGone = 856;
inline constexpr int kTextCertificateWrongHost = 857;
inline constexpr int kTextDataCertificate = 858;
inline constexpr int kTextCertificatePinnedNow = 859;
inline constexpr int kTextTlsHandshake = 860;
inline constexpr int kTextTlsAnnouncedRefused = 861;
inline constexpr int kTextDataProtectionRefused = 862;
inline constexpr int kTextTlsInjected = 863;

// How the server answered AUTH TLS, PBSZ or PROT.
enum class TlsAnswer { Accepted, Refused, Broken };
TlsAnswer JudgeAuthReply(int code);
TlsAnswer JudgeProtectionReply(int code);

// True when the text of a 211 reply to FEAT lists AUTH with the TLS mechanism.
bool FeatOffersTls(std::string_view featText);

// What is known of the server's certificate after a handshake.
struct PeerCertificate {
    std::string der;
    bool verified = false;
    bool wrongHost = false;  // the only fault found is the name
    std::string reason;      // why it does not verify
};

// Accepts or refuses the certificate reached as `host` under `options`; fills `state`. A refusal
// fills err->certificateSha256.
[[nodiscard]] bool JudgeCertificate(const PeerCertificate& peer, const std::string& host,
                                    const FtpTlsOptions& options, FtpTlsState* state, FtpError* err);

// Explicit TLS right after the greeting. Succeeds in plain text only when the options allow it.
[[nodiscard]] bool SecureControl(ControlConnection& control, const TlsContext& context,
                                 const FtpTlsOptions& options, FtpTlsState* state, FtpError* err);
// For an ftps:// server, whose control connection is in TLS from its start.
[[nodiscard]] bool JudgeImplicit(ControlConnection& control, const FtpTlsOptions& options,
                                 FtpTlsState* state, FtpError* err);
// PBSZ 0 and PROT P, after the login.
[[nodiscard]] bool ProtectData(ControlConnection& control, FtpError* err);
// TLS on a data connection: the control connection's session resumed, the same certificate.
[[nodiscard]] bool SecureData(ControlConnection& control, const TlsContext& context, TcpSocket& data,
                              const FtpTlsState& state, FtpError* err);

}  // namespace orv
