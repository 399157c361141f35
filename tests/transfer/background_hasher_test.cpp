// The digest made beside a copy is the digest of the same bytes made in one go, whatever the
// pieces, and a piece's buffer may be reused as soon as it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "background_hasher.h"

namespace orv {
namespace {

ContentDigest InOneGo(const std::string& bytes) {
    ContentHasher hasher;
    hasher.Add(bytes);
    ContentDigest digest{};
    EXPECT_TRUE(hasher.Finish(digest));
    return digest;
}

std::string Bytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 11);
    return bytes;
}

TEST(BackgroundHasher, SameDigestAsInOneGoWhateverThePieces) {
    constexpr std::size_t big = BackgroundHasher::kBackgroundBytes;
    std::vector<std::vector<std::size_t>> cases = {
        {},                                   // nothing at all
        {10, 200, 3},                         // small pieces only, digested at once
        {big, big + 1, 4 * big},              // large pieces only, on the thread
        {5, big, 17, 3 * big + 9, 1, big - 1},  // small ones between large ones keep their place
    };
    // More than the queue holds, so the copy has to wait for the thread on the way.
    std::vector<std::size_t> many;
    for (std::size_t i = 0; i * (1 << 20) < 2 * BackgroundHasher::kMaxQueuedBytes; ++i) {
        many.push_back((1 << 20) + i);
        many.push_back(i % 3 == 0 ? 7 : big);
    }
    cases.push_back(many);
    BackgroundHasher hasher;  // one hasher for every case: Finish starts it again
    unsigned seed = 0;
    for (const auto& pieces : cases) {
        std::string all;
        std::string buffer;
        for (const std::size_t size : pieces) {
            buffer = Bytes(size, ++seed);
            all += buffer;
            hasher.Add(buffer);
            buffer.assign(buffer.size(), 'x');  // the caller reuses its buffer at once
        }
        ContentDigest digest{};
        ASSERT_TRUE(hasher.Finish(digest));
        EXPECT_EQ(DigestHex(digest), DigestHex(InOneGo(all))) << pieces.size() << " pieces";
    }
}

TEST(BackgroundHasher, ResetDropsWhatWasGiven) {
    BackgroundHasher hasher;
    hasher.Add(Bytes(3 * BackgroundHasher::kBackgroundBytes, 1));
    hasher.Reset();
    const std::string kept = Bytes(2 * BackgroundHasher::kBackgroundBytes, 2);
    hasher.Add(kept);
    ContentDigest digest{};
    ASSERT_TRUE(hasher.Finish(digest));
    EXPECT_EQ(DigestHex(digest), DigestHex(InOneGo(kept)));
}

}  // namespace
}  // namespace orv
