#pragma once
// Certificates for the TLS test servers, made with the openssl command once per test process in
// a temporary folder and reused by every server the process starts: a test CA, a server
// certificate it signed for 127.0.0.1 and localhost, one it signed for another host name, and two
// self-signed ones (also naming 127.0.0.1, so that only their issuer is wrong).

#include <filesystem>
#include <string>

namespace orv::test {

enum class CertKind { CaSigned, SelfSigned, WrongHost, SelfSignedOther };

struct CertificateFiles {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, unencrypted
    std::string sha256;                 // of the DER form, "AB:CD:..." (32 upper-case pairs)
};

// The test CA's PEM file; empty when the certificates could not be made (`*why` says why).
std::filesystem::path TestCaFile(std::string* why = nullptr);
// False with `*why` filled when the certificates could not be made.
bool TestCertificate(CertKind kind, CertificateFiles* files, std::string* why);

}  // namespace orv::test
