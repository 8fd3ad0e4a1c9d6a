/*
 * Computes MD5 digests and their hexadecimal text. Md5Digest pads a copy of the input to whole
 * 64-byte blocks, lets Transform fold each block in turn into four state words, and writes those
 * words out as 16 bytes. Md5HexDigest passes that result to Md5Hex.
 */
#include "console/md5.h"

#include <array>
#include <cstdint>

namespace {

constexpr std::array<std::uint32_t, 64> kSine
    = {0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
       0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
       0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
       0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
       0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
       0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
       0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
       0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Four shifts per group of 16 steps, used in rotation: step 18 reads index 1 * 4 + 2 = 6, which is
// 14.
constexpr std::array<int, 16> kShift = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Needs n from 1 to 31, since a shift by 32 is undefined; kShift stays within 4 to 23.
std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Reads exactly 64 bytes from block. The arithmetic relies on unsigned wraparound at 32 bits.
void Transform(std::array<std::uint32_t, 4>& state, const unsigned char* block)
{
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Assembled byte by byte, lowest first, so the result doesn't depend on the machine's byte
        // order or on alignment.
        m[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8)
            | (std::uint32_t(block[i * 4 + 2]) << 16) | (std::uint32_t(block[i * 4 + 3]) << 24);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            g = i;
            break;
        case 1:
            f = (d & b) | (~d & c);
            // Each group visits all 16 words in its own order; step 18 takes word 91 % 16 = 11.
            g = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
            break;
        }
        const std::uint32_t next = d;
        d = c;
        c = b;
        b = b + RotateLeft(a + f + kSine[i] + m[g], kShift[(i / 16) * 4 + i % 4]);
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

std::string Md5Digest(const std::string& bytes)
{
    std::array<std::uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    std::string data = bytes;
    const std::uint64_t bitLength = std::uint64_t(bytes.size()) * 8;
    data.push_back(char(0x80));
    // Leaves room for the 8 length bytes. "abc" gets 0x80 and 52 zeros to reach 56, then 64 in
    // total; a 56-byte input needs a second block.
    while (data.size() % 64 != 56)
        data.push_back('\0');
    for (int i = 0; i < 8; ++i)
        data.push_back(char((bitLength >> (8 * i)) & 0xff));
    for (std::size_t off = 0; off < data.size(); off += 64) {
        Transform(state, reinterpret_cast<const unsigned char*>(data.data() + off));
    }
    std::string digest(16, '\0');
    for (int i = 0; i < 16; ++i)
        digest[i] = char((state[i / 4] >> (8 * (i % 4))) & 0xff);
    return digest;
}

std::string Md5Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, so that bytes from 0x80 up can't give a negative index.
    for (unsigned char c : bytes) {
        out.push_back(kDigits[c >> 4]);
        out.push_back(kDigits[c & 0x0f]);
    }
    return out;
}

std::string Md5HexDigest(const std::string& bytes) { return Md5Hex(Md5Digest(bytes)); }
