// The texts TLS reads from outside: a fingerprint as a user or a file gives it, the server's
// replies to FEAT, AUTH, PBSZ and PROT, and a certificate judged against a pin. Checks that a
// fingerprint read back is in its one written form, and that a pin accepts only its own
// certificate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ftp_reply.h"
#include "tls_certificate.h"
#include "tls_login.h"

namespace {

bool IsWrittenFingerprint(const std::string& text) {
    if (text.size() != 95) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (i % 3 == 2 ? c != ':' : !hex) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    std::string normal;
    if (orv::NormalizeFingerprint(input, &normal)) {
        std::string again;
        if (!IsWrittenFingerprint(normal) || !orv::NormalizeFingerprint(normal, &again) || again != normal ||
            !orv::SameFingerprint(input, normal))
            __builtin_trap();
    }

    (void)orv::FeatOffersTls(input);
    orv::ReplyReader reader;
    std::string_view rest = input;
    while (!rest.empty()) {
        orv::FtpReply reply;
        std::string error;
        const auto status = reader.Feed(rest, &reply, &error);
        if (status != orv::ReplyReader::Status::Reply) break;
        (void)orv::FeatOffersTls(reply.text);
        const orv::TlsAnswer auth = orv::JudgeAuthReply(reply.code);
        if (auth == orv::TlsAnswer::Accepted && reply.code != 234) __builtin_trap();
        const orv::TlsAnswer protection = orv::JudgeProtectionReply(reply.code);
        if (protection == orv::TlsAnswer::Accepted && !reply.Positive()) __builtin_trap();
    }

    // The first half as a pin, the rest as the certificate's bytes.
    const std::string_view pin = input.substr(0, size / 2);
    const std::string der(input.substr(size / 2));
    orv::FtpTlsOptions options;
    options.mode = orv::FtpTlsMode::Required;
    options.pin = std::string(pin);
    orv::PeerCertificate peer{der, (size & 1) != 0, false, "fuzz"};
    orv::FtpTlsState state;
    orv::FtpError err;
    const bool accepted = orv::JudgeCertificate(peer, "host", options, &state, &err);
    if (!pin.empty() && accepted && !orv::SameFingerprint(pin, orv::FingerprintOfDer(der))) __builtin_trap();
    if (!accepted && !der.empty() && err.certificateSha256 != orv::FingerprintOfDer(der)) __builtin_trap();
    return 0;
}
