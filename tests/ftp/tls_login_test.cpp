// TLS in the login, without a TLS server: the texts the client reads (fingerprints, FEAT, the
// answers to AUTH/PBSZ/PROT), the judgement of a certificate, and what each setting does with a
// server that has no TLS or plays tricks around AUTH TLS. The servers with TLS are in
// tls_servers_client_test.cpp.

#include <gtest/gtest.h>

#include <string>

#include "ftp_client.h"
#include "ftp_url.h"
#include "recording_observer.h"
#include "scripted_ftp_server.h"
#include "texts.h"
#include "tls_certificate.h"
#include "tls_login.h"

namespace orv {
namespace {

// SHA-256 of "abc": the fingerprint of a "certificate" whose DER bytes are "abc".
constexpr const char* kAbc = "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD";

TEST(TlsTexts, Fingerprints) {
    EXPECT_EQ(FingerprintOfDer("abc"), kAbc);
    const std::string bare = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // A SHA-256 digest is 32 bytes, so a full fingerprint has 32 hex pairs. The accepted rows vary
    // only in case and separators. "BA::78" is both too short and doubly separated, so its refusal
    // does not show which of the two was noticed.
    const struct {
        std::string text;
        bool ok;
    } cases[] = {
        {kAbc, true},
        {bare, true},                                 // no separators, lower case
        {bare.substr(0, 2) + ":" + bare.substr(2), true},  // separators where the writer put them
        {std::string(kAbc) + ":", false},            // a separator too many
        {std::string(kAbc).substr(3), false},        // 31 pairs
        {std::string(kAbc) + ":00", false},          // 33 pairs
        {":" + std::string(kAbc), false},
        {std::string(kAbc).replace(0, 1, "G"), false},
        {"", false},
        {"BA::78", false},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(NormalizeFingerprint(c.text, &out), c.ok) << c.text;
        // Whatever form was accepted, the result is the one canonical form, upper case with a
        // colon between pairs. What is left in out after a refusal is not tested.
        if (c.ok) {
            EXPECT_EQ(out, kAbc) << c.text;
        }
    }
    // The two arguments differ in case and separators, so this fails if the strings are compared
    // as they stand.
    EXPECT_TRUE(SameFingerprint(bare, kAbc));
    EXPECT_FALSE(SameFingerprint("", ""));  // nothing pinned matches nothing
}

TEST(TlsTexts, FeatAndTheAnswersToAuthPbszProt) {
    // TLS has to be a whole word among the parameters of an AUTH feature line: "AUTH SSL TLS" and
    // "TLS-C" count, while "TLSX" and "AUTHTLS" do not. Case, extra leading spaces and a trailing
    // space or CR make no difference.
    const struct {
        const char* feat;
        bool tls;
    } feats[] = {
        {"211-Features:\n AUTH TLS\n PBSZ\n211 End", true},
        {"211-Features:\n auth tls\n211 End", true},
        {"211-Features:\n AUTH TLS;TLS-C;SSL\n211 End", true},
        {"211-Features:\n AUTH SSL TLS\n211 End", true},
        {"211-Features:\n  AUTH TLS-C \r\n211 End", true},
        {"211-Features:\n AUTH SSL\n211 End", false},
        {"211-Features:\n AUTH TLSX\n211 End", false},
        {"211-Features:\n AUTHTLS\n211 End", false},
        {"211-AUTH TLS\n MDTM\n211 End", false},  // a code line, not a feature
        {"211 End", false},
        {"", false},
    };
    for (const auto& f : feats) EXPECT_EQ(FeatOffersTls(f.feat), f.tls) << f.feat;

    // The two judgements differ only at 200: it is the usual success for PBSZ and PROT, but AUTH
    // needs 234 before a handshake may start. The 4xx and 5xx rows are refusals. 334, which asks
    // for more security data, and codes that fit no final answer, such as 120 and 600, are Broken.
    const struct {
        int code;
        TlsAnswer auth;
        TlsAnswer protection;
    } codes[] = {
        {234, TlsAnswer::Accepted, TlsAnswer::Accepted}, {200, TlsAnswer::Broken, TlsAnswer::Accepted},
        {334, TlsAnswer::Broken, TlsAnswer::Broken},     {431, TlsAnswer::Refused, TlsAnswer::Refused},
        {502, TlsAnswer::Refused, TlsAnswer::Refused},   {534, TlsAnswer::Refused, TlsAnswer::Refused},
        {120, TlsAnswer::Broken, TlsAnswer::Broken},     {600, TlsAnswer::Broken, TlsAnswer::Broken},
    };
    for (const auto& c : codes) {
        EXPECT_EQ(JudgeAuthReply(c.code), c.auth) << c.code;
        EXPECT_EQ(JudgeProtectionReply(c.code), c.protection) << c.code;
    }
}

TEST(TlsTexts, FtpsAddresses) {
    const struct {
        const char* url;
        bool ok;
        int port;
        bool implicitTls;
    } cases[] = {
        {"ftps://host", true, 990, true},       {"FTPS://host:2990/path", true, 2990, true},
        {"ftp://host", true, 21, false},        {"host", true, 21, false},
        {"ftps://", false, 0, false},           {"ftps://ftp://host", false, 0, false},
        {"sftp://host", false, 0, false},
    };
    for (const auto& c : cases) {
        FtpServerAddress got;
        EXPECT_EQ(ParseServerUrl(c.url, &got), c.ok) << c.url;
        // In the refused rows port and implicitTls are only fillers; the content of got after a
        // failure is not tested.
        if (!c.ok) continue;
        EXPECT_EQ(got.port, c.port) << c.url;
        EXPECT_EQ(got.implicitTls, c.implicitTls) << c.url;
    }
    EXPECT_EQ(WithFtpScheme("ftps://h"), "ftps://h");
    EXPECT_EQ(WithFtpScheme("h:21"), "ftp://h:21");
    EXPECT_EQ(WithFtpScheme("http://h"), "ftp://http://h");  // then refused as another service
}

TEST(TlsCertificate, WhatIsAcceptedUnderWhichOptions) {
    SetLanguage(Language::English);
    const std::string other(kAbc, 3);  // no fingerprint at all
    // A well-formed pin that differs from kAbc only in its first byte, 00 for BA, so it fails by
    // value and not by its format.
    const std::string otherPin = "00" + std::string(kAbc).substr(2);
    // A pin outranks everything else: a matching one admits a certificate that does not verify,
    // and a different one refuses even a verified one. Without a pin, an unverified certificate
    // passes only when trustFirstContact is set and the server was not seen before, and that is
    // the one row that asks for pinning.
    const struct {
        const char* what;
        bool verified;
        bool wrongHost;
        std::string pin;
        bool seen;
        bool firstContact;
        bool accepted;
        bool pinNow;
        int text;  // of the refusal
    } cases[] = {
        {"verified", true, false, "", false, false, true, false, 0},
        {"verified but another is pinned", true, false, otherPin, true, false, false, false, kTextCertificateNotPinned},
        {"pinned, does not verify", false, false, kAbc, true, false, true, false, 0},
        {"pinned in lower case", false, false, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         true, false, true, false, 0},
        {"not verified, window", false, false, "", false, false, false, false, kTextCertificateNotVerified},
        {"wrong host, window", false, true, "", false, false, false, false, kTextCertificateWrongHost},
        {"first contact unattended", false, false, "", false, true, true, true, 0},
        {"unattended, seen before", false, false, "", true, true, false, false, kTextCertificateNotVerified},
        {"unattended, pinned another", false, false, otherPin, true, true, false, false, kTextCertificateNotPinned},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The DER bytes "abc" make the expected fingerprint kAbc in each row.
        PeerCertificate peer{"abc", c.verified, c.wrongHost, "self-signed certificate"};
        FtpTlsOptions options;
        options.mode = FtpTlsMode::WhenOffered;
        options.pin = c.pin;
        options.seenBefore = c.seen;
        options.trustFirstContact = c.firstContact;
        FtpTlsState state;
        FtpError err;
        EXPECT_EQ(JudgeCertificate(peer, "127.0.0.1", options, &state, &err), c.accepted);
        // The fingerprint is recorded before the outcome matters, so it is there after a refusal
        // too.
        EXPECT_EQ(state.fingerprint, kAbc);
        EXPECT_EQ(state.pinNow, c.pinNow);
        if (c.accepted) continue;
        EXPECT_EQ(err.kind, FtpErrorKind::Tls);
        EXPECT_EQ(err.certificateSha256, kAbc);
        // The text may hold a % placeholder, so only the part before the first one can be
        // compared. Without a placeholder, find gives npos and substr keeps the whole text.
        const std::string head = LoadText(c.text);
        // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
        EXPECT_EQ(err.text.rfind(head.substr(0, head.find('%')), 0), 0u) << err.text;
        EXPECT_NE(err.text.find(kAbc), std::string::npos) << err.text;
        if (c.wrongHost) {
            EXPECT_NE(err.text.find("127.0.0.1"), std::string::npos) << err.text;
        }
    }
    PeerCertificate none;
    FtpTlsState state;
    FtpError err;
    // A peer without certificate bytes is refused even though trustFirstContact is set, and the
    // error carries no fingerprint that could be pinned.
    EXPECT_FALSE(JudgeCertificate(none, "h", FtpTlsOptions{FtpTlsMode::Required, false, "", true}, &state, &err));
    EXPECT_TRUE(err.certificateSha256.empty());
}

// A server without TLS (FEAT as given, AUTH refused with 502 unless it says otherwise), under
// each setting: where TLS is not optional the login is never sent.
TEST(TlsLogin, AServerWithoutTlsUnderEachSetting) {
    SetLanguage(Language::English);
    // With WhenOffered, AUTH is skipped only if FEAT was understood, lists no AUTH TLS and the
    // server was not seen with TLS before. A 502 then leads to a plain login only where FEAT said
    // nothing either way; after an announcement, an earlier TLS contact or Required, it ends the
    // attempt.
    const struct {
        const char* what;
        FtpTlsMode mode;
        bool seen;
        const char* feat;  // null: FEAT not understood (500)
        bool loggedIn;
        bool authSent;
        int text;  // of the refusal
    } cases[] = {
        {"plain", FtpTlsMode::Plain, false, "211-Features:\n AUTH TLS\n211 End", true, false, 0},
        {"offered, FEAT without AUTH", FtpTlsMode::WhenOffered, false, "211-Features:\n MDTM\n211 End", true, false, 0},
        {"offered, no FEAT: tried", FtpTlsMode::WhenOffered, false, nullptr, true, true, 0},
        {"offered, announced then refused", FtpTlsMode::WhenOffered, false, "211-Features:\n AUTH TLS\n211 End",
         false, true, kTextTlsAnnouncedRefused},
        {"offered, seen before", FtpTlsMode::WhenOffered, true, "211-Features:\n MDTM\n211 End", false, true,
         kTextTlsGone},
        {"required", FtpTlsMode::Required, false, "211-Features:\n MDTM\n211 End", false, true, kTextTlsRequired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const char* feat = c.feat;
        // Returning true means the handler has answered the command itself; false leaves it to the
        // server's standard answers, which also carry the plain logins through USER and PASS.
        test::ScriptedFtpServer server([feat](test::ScriptedFtpServer::Session& s, const std::string& verb,
                                              const std::string&) {
            if (verb == "FEAT") {
                if (!feat) {
                    s.Say("500 FEAT not understood");
                } else {
                    std::string text;
                    // The table writes bare line feeds for readability, but lines of an FTP reply
                    // end in CRLF.
                    for (const char* p = feat; *p; ++p) text += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
                    s.Say(text);
                }
                return true;
            }
            return false;  // AUTH gets 502
        });
        // Declared before the client, the observer is destroyed after it, so the pointer the
        // client was given stays valid for the client's whole life.
        test::RecordingObserver log;
        FtpClient ftp(&log);
        ftp.SetTimeouts(FtpTimeouts::FromSeconds(5));
        // Has to come before Connect, because AUTH is already negotiated there and not in Login.
        ftp.SetTls(FtpTlsOptions{c.mode, c.seen, "", false});
        FtpError err;
        // Login is tried only after a successful Connect, so err still holds the reason of the
        // first step that failed.
        const bool ok = ftp.Connect({"127.0.0.1", server.Port()}, &err) && ftp.Login("user", "secret", &err);
        EXPECT_EQ(ok, c.loggedIn) << err.text;
        EXPECT_FALSE(ftp.TlsState().on);
        const std::string lines = log.Log();
        // The log shows what really went out: a refused attempt must stop before the user name is
        // sent in clear, not merely report an error afterwards.
        EXPECT_EQ(lines.find("> USER") != std::string::npos, c.loggedIn) << lines;
        EXPECT_EQ(lines.find("> AUTH TLS") != std::string::npos, c.authSent) << lines;
        if (c.loggedIn) {
            EXPECT_EQ(lines.find("> PBSZ"), std::string::npos) << lines;  // no protection asked in plain
        } else {
            EXPECT_EQ(err.kind, FtpErrorKind::Tls);
            EXPECT_EQ(err.text.rfind(LoadText(c.text), 0), 0u) << err.text;
            // A refusal also drops the connection, so a caller cannot go on to log in over the
            // plain channel.
            EXPECT_FALSE(ftp.IsConnected());
        }
    }
}

// Bytes after the 234 came before the handshake, in plain text: a reply planted there must
// never be read as the server's.
TEST(TlsLogin, RepliesPlantedBehindTheAnswerToAuthAreRefused) {
    SetLanguage(Language::English);
    test::ScriptedFtpServer server([](test::ScriptedFtpServer::Session& s, const std::string& verb,
                                      const std::string&) {
        if (verb != "AUTH") return false;
        // Both replies go out in one call, so the 331 follows the 234 with no handshake between
        // them. 331 is the normal answer to USER: a client that kept it in its buffer would take
        // it for the reply to its first command under TLS.
        s.Say("234 go ahead\r\n331 planted");
        return true;
    });
    test::RecordingObserver log;
    FtpClient ftp(&log);
    ftp.SetTimeouts(FtpTimeouts::FromSeconds(5));
    ftp.SetTls(FtpTlsOptions{FtpTlsMode::Required, false, "", false});
    FtpError err;
    // Connect itself has to fail; the planted reply must be noticed before Login could send
    // anything.
    EXPECT_FALSE(ftp.Connect({"127.0.0.1", server.Port()}, &err));
    EXPECT_EQ(err.text, LoadText(kTextTlsInjected));
    EXPECT_EQ(log.Log().find("> USER"), std::string::npos);
}

}  // namespace
}  // namespace orv
