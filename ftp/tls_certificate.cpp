/*
 * Turns DER bytes into a SHA-256 fingerprint text and brings one written by hand to that same
 * spelling, so that two can be compared as plain strings. Both ways write their digits from one
 * table, which keeps the output identical in form. No state is kept between calls.
 */
#include "tls_certificate.h"

#include <openssl/evp.h>

namespace orv {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kDigestBytes = 32;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string FingerprintOfDer(std::string_view der) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    std::string out;
    out.reserve(length * 3);
    for (unsigned int i = 0; i < length; ++i) {
        if (i > 0) out.push_back(':');
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0f]);
    }
    return out;
}

bool NormalizeFingerprint(std::string_view text, std::string* out) {
    std::string result;
    std::size_t pairs = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // A colon is skipped only after a pair: "AB:CD" and "ABCD" read alike, while a leading,
        // doubled or trailing colon fails below.
        if (pairs > 0 && text[i] == ':') ++i;
        if (i + 1 >= text.size()) return false;
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0 || pairs == kDigestBytes) return false;
        if (pairs > 0) result.push_back(':');
        result.push_back(kHex[high]);
        result.push_back(kHex[low]);
        ++pairs;
        i += 2;
    }
    // Empty or short text ends here with `out` untouched; a 33rd pair was already refused in the
    // loop.
    if (pairs != kDigestBytes) return false;
    *out = std::move(result);
    return true;
}

bool SameFingerprint(std::string_view a, std::string_view b) {
    std::string left;
    std::string right;
    return NormalizeFingerprint(a, &left) && NormalizeFingerprint(b, &right) && left == right;
}

}  // namespace orv
