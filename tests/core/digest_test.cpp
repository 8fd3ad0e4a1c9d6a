#include "core/digest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace {

std::pair<uint64_t, uint64_t> Key(const Digest128& d) { return {d.high, d.low}; }

}  // namespace

// The digest of a text does not depend on the pieces it was added in: cuts
// inside, at and around the 16-byte blocks, and empty pieces.
TEST(TextDigestTest, PiecesGiveTheDigestOfTheWhole)
{
    std::string text;
    for (int i = 0; i < 70; ++i)
        text += static_cast<char>('A' + i * 7 % 60);
    for (size_t size : {0u, 1u, 8u, 15u, 16u, 17u, 33u, 70u}) {
        const std::string whole = text.substr(0, size);
        const Digest128 expected = TextDigest::Of(whole);
        for (size_t first = 0; first <= size; ++first)
            for (size_t second = first; second <= size; second += 5) {
                SCOPED_TRACE(std::to_string(size) + " cut at " + std::to_string(first) + ", " + std::to_string(second));
                TextDigest digest;
                digest.Add(std::string_view(whole).substr(0, first));
                digest.Add(std::string_view());
                digest.Add(std::string_view(whole).substr(first, second - first));
                digest.Add(std::string_view(whole).substr(second));
                EXPECT_EQ(digest.Result(), expected);
            }
    }
    // Result does not end the digest.
    TextDigest digest;
    digest.Add(text.substr(0, 20));
    digest.Result();
    digest.Add(text.substr(20));
    EXPECT_EQ(digest.Result(), TextDigest::Of(text));
}

// Texts that differ in one bit, in their length only (trailing zero bytes),
// or by the order of their blocks give different digests.
TEST(TextDigestTest, NearTextsGiveDifferentDigests)
{
    std::set<std::pair<uint64_t, uint64_t>> seen;
    size_t count = 0;
    auto add = [&](const std::string& text) {
        ++count;
        seen.insert(Key(TextDigest::Of(text)));
    };
    const std::string base(40, 'x');
    add(base);
    for (size_t i = 0; i < base.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string t = base;
            t[i] = static_cast<char>(t[i] ^ (1 << bit));
            add(t);
        }
    for (size_t zeros = 0; zeros <= 33; ++zeros)
        add(std::string(zeros, '\0'));
    add(std::string(16, 'a') + std::string(16, 'b'));
    add(std::string(16, 'b') + std::string(16, 'a'));
    EXPECT_EQ(seen.size(), count);
}
