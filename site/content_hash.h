#pragma once
// The digest that tells whether a file's bytes are those of an earlier copy: SHA-256, so that
// two different contents never pass for the same one, whatever the files hold.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orv {

using ContentDigest = std::array<std::uint8_t, 32>;

// Digest of a stream of bytes given in pieces.
class ContentHasher {
public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(ContentHasher&&) noexcept;
    ContentHasher& operator=(ContentHasher&&) noexcept;
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    // Starts a new stream.
    void Reset();
    void Add(std::string_view bytes);
    // The digest of everything added since the last Reset; the hasher then starts again. False
    // when the digest could not be computed (no memory): such a stream matches nothing.
    [[nodiscard]] bool Finish(ContentDigest& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// 64 lower-case hex digits.
std::string DigestHex(const ContentDigest& digest);
// Exactly 64 hex digits, either case.
[[nodiscard]] bool ParseDigestHex(std::string_view text, ContentDigest& out);

}  // namespace orv
