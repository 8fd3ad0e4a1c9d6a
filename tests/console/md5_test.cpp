/*
 * Compares Md5HexDigest with known digests and checks that the raw 16-byte form and its lower-case
 * hex form describe the same digest.
 */
#include "console/md5.h"

#include <gtest/gtest.h>

namespace {

struct Md5Case {
    std::string input;
    const char* hex;
};

// The test suite of RFC 1321, plus inputs around the padding boundaries (55/56/64 bytes)
// and bytes above 0x7f.
TEST(Md5, DigestsOfReferenceInputs)
{
    // MD5 pads with one marker byte and an 8-byte length up to a multiple of 64: 55 + 1 + 8 = 64
    // fits one block, while 56 spills into a second.
    const Md5Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string("\x01secret\xff\x80", 9), "3871b4d11cecfc02dc49cb24ffdc4009"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5HexDigest(c.input), c.hex) << "input of " << c.input.size() << " bytes";
    }
}

TEST(Md5, RawDigestAndHexAgree)
{
    const std::string raw = Md5Digest("abc");
    ASSERT_EQ(raw.size(), 16u);
    // Where char is signed, 0x90 would compare as a negative number without the cast.
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x90);
    EXPECT_EQ(static_cast<unsigned char>(raw[15]), 0x72);
    EXPECT_EQ(Md5Hex(raw), "900150983cd24fb0d6963f7d28e17f72");
    // The explicit length 3 is needed because a plain literal would end at its first zero byte.
    // Bytes below 0x10 keep their leading zero.
    EXPECT_EQ(Md5Hex(std::string("\x00\xff\x0a", 3)), "00ff0a");
}

}  // namespace
