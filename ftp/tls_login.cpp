/*
 * Decides whether an FTP session goes on in TLS, in plain text or not at all, and ties its data
 * connections to the certificate accepted at the start. SecureControl negotiates on an open
 * control connection, while JudgeImplicit takes one already encrypted; both end in Accept, which
 * has JudgeCertificate weigh pin, verification and first contact. The FtpTlsState they fill
 * carries the fingerprint on to SecureData, so one of them must run first. The functions that
 * judge replies and certificates work on plain values and touch no connection.
 */
#include "tls_login.h"

#include "tls_certificate.h"
#include "texts.h"

namespace orv {

namespace {

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string WithFingerprint(std::string text, const std::string& fingerprint) {
    text.append(" ").append(FormatText(LoadText(kTextCertificateFingerprint), fingerprint));
    return text;
}

// A refused certificate: the fingerprint goes in the text and beside it, for whoever may
// offer to trust it.
bool Refuse(FtpError* err, std::string text, const std::string& fingerprint) {
    Fail(err, FtpErrorKind::Tls, WithFingerprint(std::move(text), fingerprint));
    if (err) err->certificateSha256 = fingerprint;
    return false;
}

PeerCertificate PeerOf(const TlsStream& stream) {
    PeerCertificate peer;
    peer.der = stream.PeerCertificateDer();
    peer.verified = stream.Verified(&peer.reason, &peer.wrongHost);
    return peer;
}

// Callers make sure the socket has a TLS stream: SecureControl by a successful StartTls,
// JudgeImplicit by its own test. A refusal closes the control connection, so no login can follow
// on it, and leaves state->on false.
bool Accept(ControlConnection& control, const FtpTlsOptions& options, FtpTlsState* state, FtpError* err) {
    const TlsStream& tls = *control.Socket().Tls();
    if (!JudgeCertificate(PeerOf(tls), control.Host(), options, state, err)) {
        control.Close();
        return false;
    }
    state->on = true;
    state->description = tls.Description();
    control.Log(FormatText(LoadText(kTextTlsOn), state->description));
    return true;
}

// The handshake's own text, under the text that says what failed.
bool HandshakeFailed(FtpError* err) {
    // Only a TLS error is wrapped; one of another kind keeps its own text, and err may be null.
    if (err && err->kind == FtpErrorKind::Tls) err->text = FormatText(LoadText(kTextTlsHandshake), err->text);
    return false;
}

}  // namespace

TlsAnswer JudgeAuthReply(int code) {
    // Only 234 lets the handshake start: 200 or 334 is Broken, not Accepted.
    if (code == 234) return TlsAnswer::Accepted;
    // 500/502/504 "not understood or not implemented", 530/534/431 "not for you": no TLS here.
    if (code >= 400 && code <= 599) return TlsAnswer::Refused;
    return TlsAnswer::Broken;
}

TlsAnswer JudgeProtectionReply(int code) {
    // Any 2xx will do here, unlike for AUTH: 200 is Accepted, 536 Refused, 334 Broken.
    if (code >= 200 && code <= 299) return TlsAnswer::Accepted;
    if (code >= 400 && code <= 599) return TlsAnswer::Refused;
    return TlsAnswer::Broken;
}

bool FeatOffersTls(std::string_view text) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        // Without a newline nl is npos: substr takes the rest, and the next statement empties
        // text, which ends the loop.
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Feature lines begin with a space (RFC 2389); the code lines do not.
        if (line.empty() || line.front() != ' ') continue;
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
        // A bare "AUTH" has four characters after trimming and is skipped; the size test also
        // keeps line[4] in range.
        if (line.size() < 5 || !EqualsNoCase(line.substr(0, 4), "AUTH") || !IsBlank(line[4])) continue;
        line.remove_prefix(5);
        // "AUTH TLS", "AUTH TLS;TLS-C;SSL", "AUTH SSL TLS": any separator.
        while (!line.empty()) {
            std::size_t end = 0;
            while (end < line.size() && line[end] != ';' && line[end] != ',' && !IsBlank(line[end])) ++end;
            const std::string_view mechanism = line.substr(0, end);
            if (EqualsNoCase(mechanism, "TLS") || EqualsNoCase(mechanism, "TLS-C")) return true;
            // Steps over the separator too, if there is one. "SSL;TLS" gives "SSL", then "TLS" and
            // true; two separators in a row give an empty mechanism that matches nothing.
            line.remove_prefix(end < line.size() ? end + 1 : end);
        }
    }
    return false;
}

// The order of the tests is the policy: a pin settles the matter alone, then verification counts,
// then first contact. The fingerprint is stored before any of them, so the caller has it after a
// refusal too.
bool JudgeCertificate(const PeerCertificate& peer, const std::string& host, const FtpTlsOptions& options,
                      FtpTlsState* state, FtpError* err) {
    state->fingerprint = peer.der.empty() ? std::string() : FingerprintOfDer(peer.der);
    state->pinNow = false;
    state->reason.clear();
    if (state->fingerprint.empty())
        return Fail(err, FtpErrorKind::Tls,
                    FormatText(LoadText(kTextCertificateNotVerified), "the server sent no certificate"));
    if (!options.pin.empty()) {
        // A pin means this certificate and no other, even one that verifies.
        if (SameFingerprint(options.pin, state->fingerprint)) return true;
        return Refuse(err, LoadText(kTextCertificateNotPinned), state->fingerprint);
    }
    if (peer.verified) return true;
    // seenBefore switches first contact off: an unverified certificate from a known server then
    // needs a pin.
    if (options.trustFirstContact && !options.seenBefore) {
        state->pinNow = true;
        state->reason = peer.reason;
        return true;
    }
    if (peer.wrongHost) return Refuse(err, FormatText(LoadText(kTextCertificateWrongHost), host), state->fingerprint);
    return Refuse(err, FormatText(LoadText(kTextCertificateNotVerified), peer.reason), state->fingerprint);
}

// True means the session may go on, not that it is encrypted: state->on tells the two apart.
bool SecureControl(ControlConnection& control, const TlsContext& context, const FtpTlsOptions& options,
                   FtpTlsState* state, FtpError* err) {
    *state = {};
    if (options.mode == FtpTlsMode::Plain) return true;
    FtpReply reply;
    bool announced = false;
    // FEAT is asked only where plain text is still possible. With Required, or a server seen
    // before, no list could permit it.
    if (options.mode == FtpTlsMode::WhenOffered && !options.seenBefore) {
        if (!control.Command("FEAT", &reply, err)) return false;
        // Any other code is no feature list: announced stays false and AUTH TLS is tried anyway.
        if (reply.code == 211) {
            announced = FeatOffersTls(reply.text);
            if (!announced) {
                control.Log(LoadText(kTextTlsNotOffered));
                return true;
            }
        }
    }
    if (!control.Command("AUTH TLS", &reply, err)) return false;
    const TlsAnswer answer = JudgeAuthReply(reply.code);
    if (answer == TlsAnswer::Broken) {
        control.Close();
        return Fail(err, FtpErrorKind::Protocol, reply.text);
    }
    if (answer == TlsAnswer::Refused) {
        // Nothing falls back to plain text silently once TLS was asked for, announced or used.
        int refusal = 0;
        if (options.mode == FtpTlsMode::Required) {
            refusal = kTextTlsRequired;
        } else if (options.seenBefore) {
            refusal = kTextTlsGone;
        } else if (announced) {
            refusal = kTextTlsAnnouncedRefused;
        }
        // Zero is left only for WhenOffered with a server not seen before and no list from FEAT:
        // 500 to both commands ends in a plain-text session.
        if (refusal != 0) {
            control.Close();
            return Fail(err, FtpErrorKind::Tls, LoadText(refusal) + " (" + reply.text + ")");
        }
        control.Log(LoadText(kTextTlsNotOffered));
        return true;
    }
    if (!control.StartTls(context, err)) return HandshakeFailed(err);
    return Accept(control, options, state, err);
}

bool JudgeImplicit(ControlConnection& control, const FtpTlsOptions& options, FtpTlsState* state,
                   FtpError* err) {
    *state = {};
    if (!control.Socket().Tls()) return Fail(err, FtpErrorKind::Tls, LoadText(kTextTlsRequired));
    return Accept(control, options, state, err);
}

bool ProtectData(ControlConnection& control, FtpError* err) {
    // RFC 4217 wants PBSZ before PROT. A refused or unexpected reply to the first means the second
    // is not sent.
    for (const char* command : {"PBSZ 0", "PROT P"}) {
        FtpReply reply;
        if (!control.Command(command, &reply, err)) return false;
        if (JudgeProtectionReply(reply.code) != TlsAnswer::Accepted)
            return Fail(err, FtpErrorKind::Tls, FormatText(LoadText(kTextDataProtectionRefused), reply.text),
                        reply.code);
    }
    return true;
}

bool SecureData(ControlConnection& control, const TlsContext& context, TcpSocket& data,
                const FtpTlsState& state, FtpError* err) {
    if (!data.StartTls(context, control.Host(), control.Socket().Tls(), control.Timeouts().connectMs, err))
        return HandshakeFailed(err);
    // The data connection must end at the server the control connection judged.
    const std::string fingerprint = FingerprintOfDer(data.Tls()->PeerCertificateDer());
    // Both texts come from FingerprintOfDer, so equal certificates compare equal without
    // normalizing. Verification is not asked again, since a certificate accepted by pin or first
    // contact may fail it. A mismatch closes the data connection only.
    if (fingerprint != state.fingerprint) {
        data.Close();
        return Fail(err, FtpErrorKind::Tls, WithFingerprint(LoadText(kTextDataCertificate), fingerprint));
    }
    return true;
}

}  // namespace orv
