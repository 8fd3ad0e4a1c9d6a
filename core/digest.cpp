/*
 * Folds a byte stream, 16 bytes at a time, into two 64-bit halves that feed each other. Bytes
 * short of a full block wait in pending until later ones complete it, and Result finishes that
 * remainder on copies, leaving the running state untouched.
 */
#include "core/digest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kC1 = 0x87c37b91114253d5ULL;
constexpr uint64_t kC2 = 0x4cf5ad432745937fULL;

// r must lie in 1 to 63, since shifting a 64-bit value by 64 is undefined.
constexpr uint64_t Rotate(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

// Little-endian whatever the machine, so a digest never depends on it.
uint64_t Load64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

uint64_t Mix1(uint64_t k) { return Rotate(k * kC1, 31) * kC2; }
uint64_t Mix2(uint64_t k) { return Rotate(k * kC2, 33) * kC1; }

uint64_t Finish(uint64_t k)
{
    // Each step is reversible, so different inputs stay different.
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    k *= 0xc4ceb9fe1a85ec53ULL;
    k ^= k >> 33;
    return k;
}

}  // namespace

void TextDigest::Block(const unsigned char* block)
{
    h1 ^= Mix1(Load64(block));
    h1 = Rotate(h1, 27) + h2;
    h1 = h1 * 5 + 0x52dce729;
    // The second half takes in the h1 just updated, so the order of these steps shapes the digest.
    h2 ^= Mix2(Load64(block + 8));
    h2 = Rotate(h2, 31) + h1;
    h2 = h2 * 5 + 0x38495ab5;
}

void TextDigest::Add(std::string_view bytes)
{
    if (bytes.empty())
        return;  // its data may be null
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t size = bytes.size();
    length += size;
    // With 10 bytes pending and 20 arriving, 6 complete the block and the other 14 become the new
    // remainder; pendingSize stays below 16 between calls.
    if (pendingSize > 0) {
        const size_t take = std::min(size, sizeof pending - pendingSize);
        std::memcpy(pending + pendingSize, p, take);
        pendingSize += take;
        p += take;
        size -= take;
        if (pendingSize < sizeof pending)
            return;
        Block(pending);
        pendingSize = 0;
    }
    for (; size >= sizeof pending; p += sizeof pending, size -= sizeof pending)
        Block(p);
    std::memcpy(pending, p, size);
    pendingSize = size;
}

Digest128 TextDigest::Result() const
{
    unsigned char tail[16] = {};
    std::memcpy(tail, pending, pendingSize);
    uint64_t a = h1;
    uint64_t b = h2;
    if (pendingSize > 8)
        b ^= Mix2(Load64(tail + 8));
    if (pendingSize > 0)
        a ^= Mix1(Load64(tail));
    // The tail is padded with zeros, so the length tells a text from the same text with zero bytes
    // appended.
    a ^= length;
    b ^= length;
    a += b;
    b += a;
    a = Finish(a);
    b = Finish(b);
    a += b;
    b += a;
    return Digest128{a, b};
}

Digest128 TextDigest::Of(std::string_view bytes)
{
    TextDigest digest;
    digest.Add(bytes);
    return digest.Result();
}
