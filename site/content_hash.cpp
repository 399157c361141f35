/*
 * Computes digests through OpenSSL's EVP interface and converts them to and from hex text. One ok
 * flag carries a failure from Reset through Add to Finish, so only Finish has to be checked.
 */
#include "content_hash.h"

#include <openssl/evp.h>

namespace orv {

struct ContentHasher::State {
    EVP_MD_CTX* ctx = nullptr;
    bool ok = false;
    ~State() { EVP_MD_CTX_free(ctx); }
};

ContentHasher::ContentHasher() : m_state(std::make_unique<State>()) {
    m_state->ctx = EVP_MD_CTX_new();
    Reset();
}

// Defaulted here, where State is complete, because unique_ptr needs its destructor.
ContentHasher::~ContentHasher() = default;
// The source is left with a null m_state: afterwards it may only be destroyed or assigned to.
ContentHasher::ContentHasher(ContentHasher&&) noexcept = default;
ContentHasher& ContentHasher::operator=(ContentHasher&&) noexcept = default;

void ContentHasher::Reset() {
    m_state->ok = m_state->ctx && EVP_DigestInit_ex(m_state->ctx, EVP_sha256(), nullptr) == 1;
}

void ContentHasher::Add(std::string_view bytes) {
    if (m_state->ok && !bytes.empty())
        m_state->ok = EVP_DigestUpdate(m_state->ctx, bytes.data(), bytes.size()) == 1;
}

bool ContentHasher::Finish(ContentDigest& out) {
    unsigned int length = 0;
    // A finalised context takes no more data until it is initialised again, hence the Reset below,
    // on failure too.
    const bool ok = m_state->ok && EVP_DigestFinal_ex(m_state->ctx, out.data(), &length) == 1 &&
                    length == out.size();
    Reset();
    return ok;
}

std::string DigestHex(const ContentDigest& digest) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t b : digest) {
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseDigestHex(std::string_view text, ContentDigest& out) {
    if (text.size() != out.size() * 2) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = HexValue(text[2 * i]);
        const int low = HexValue(text[2 * i + 1]);
        // Bytes decoded before the bad digit have already been written to out.
        if (high < 0 || low < 0) return false;
        // "a7" gives 10 * 16 + 7 = 167.
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

}  // namespace orv
