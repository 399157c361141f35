#pragma once
// What a caller asks of TLS for one connection, and what the connection did about it.

#include <string>

namespace orv {

enum class FtpTlsMode { Plain, WhenOffered, Required };

struct FtpTlsOptions {
    FtpTlsMode mode = FtpTlsMode::Plain;
    // TLS was used with this server before: a server without it now is refused.
    bool seenBefore = false;
    // The one certificate accepted ("AB:CD:..."), whether it verifies or not.
    std::string pin;
    // No pin and never seen: a certificate that does not verify is accepted and reported in
    // FtpTlsState::pinNow (a first contact made with nobody to ask).
    bool trustFirstContact = false;
};

struct FtpTlsState {
    bool on = false;          // the control connection is in TLS
    std::string fingerprint;  // of the server's certificate, accepted or refused
    bool pinNow = false;      // accepted as a first contact: the caller pins `fingerprint`
    std::string reason;       // why it did not verify (with pinNow)
    std::string description;  // protocol version and cipher
};

}  // namespace orv
