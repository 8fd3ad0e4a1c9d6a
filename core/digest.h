// A 128-bit digest of a byte sequence, to tell whether two long texts are
// equal without keeping one of them.  Not a cryptographic hash: two different
// texts of the program's own making give the same digest with a chance of
// about 2^-128, but it is no defence against texts made to collide.
//
// The bytes may be given in pieces: the digest depends only on their
// sequence, not on where it was cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Digest128 {
    uint64_t high = 0;
    uint64_t low = 0;
    friend bool operator==(const Digest128&, const Digest128&) = default;
};

class TextDigest {
public:
    void Add(std::string_view bytes);
    // The digest of everything added so far; more may be added afterwards.
    Digest128 Result() const;

    static Digest128 Of(std::string_view bytes);

private:
    void Block(const unsigned char* block);

    uint64_t h1 = 0;
    uint64_t h2 = 0;
    uint64_t length = 0;
    unsigned char pending[16] = {};
    size_t pendingSize = 0;
};
