#pragma once
// The SHA-256 fingerprint of a server certificate, as a pin is written ("AB:CD:..."), and the
// reading of such a text. Pure functions: no connection, no trust store.

#include <string>
#include <string_view>

namespace orv {

// 32 upper-case hex pairs joined by ':' (95 characters).
std::string FingerprintOfDer(std::string_view der);

// `text` as a fingerprint: 32 hex pairs, ':' between them or not, either case; false otherwise.
[[nodiscard]] bool NormalizeFingerprint(std::string_view text, std::string* out);

// True when both are fingerprints and name the same certificate; a malformed one matches nothing.
bool SameFingerprint(std::string_view a, std::string_view b);

}  // namespace orv
