// The geometry kit: bit sets, fitting and placing rectangles, colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/paintkit.h"

namespace {

// Returns the stored 32-bit words, lowest bits first. The fill is not part of the result, so a
// comparison checks both the bits and how many words are stored.
std::vector<uint32_t> Words(const BitSet& set)
{
    std::vector<uint32_t> words;
    for (int i = 0; i < set.WordCount(); ++i)
        words.push_back(set.Word(i));
    return words;
}

TEST(BitSetTest, SingleBitsLandInTheirWords)
{
    EXPECT_EQ(Words(BitSet()), std::vector<uint32_t>{});
    EXPECT_FALSE(BitSet().Any());
    EXPECT_EQ(Words(BitSet(8)), std::vector<uint32_t>{0x100});
    // Bit 40 is 32 + 8, so it is bit 8 of the second word, and the first word is stored as 0.
    EXPECT_EQ(Words(BitSet(40)), (std::vector<uint32_t>{0, 0x100}));
    EXPECT_FALSE(BitSet::And(BitSet(40), BitSet(3)).Any());
    // Bit 33 is bit 1 of the second word; 32 is its unset neighbour in the same word.
    EXPECT_TRUE(BitSet::Has(BitSet::Of({1, 8, 33}), 33));
    EXPECT_FALSE(BitSet::Has(BitSet::Of({1, 8, 33}), 32));
}

TEST(BitSetTest, OrAndReadTheFillBeyondTheStoredWords)
{
    BitSet filled({0x1}, true);  // bit 0, and every bit from 32 on
    BitSet longer = BitSet::Of({3, 70});
    BitSet either = BitSet::Or(filled, longer);
    // Bit 70 makes the longer set three words long. The filled set has only one, so its other two
    // read as all ones. Word 0 is 0x1 | 0x8 = 0x9. The result holds the filled words as stored
    // bits and has no fill of its own.
    EXPECT_EQ(Words(either), (std::vector<uint32_t>{0x9, 0xFFFFFFFF, 0xFFFFFFFF}));
    EXPECT_FALSE(either.Fill());
    BitSet both = BitSet::And(filled, longer);
    EXPECT_EQ(Words(both), (std::vector<uint32_t>{0, 0, 0x40}));
    EXPECT_FALSE(BitSet({0}, true).Any()) << "the fill is not consulted";
}

TEST(BitSetTest, ReserveGrowsWithZerosAndNeverShrinks)
{
    BitSet set(3);
    // The argument is a bit number, not a count: bit 64 needs a third word, though 64 bits would
    // fit into two.
    set.Reserve(64);
    EXPECT_EQ(Words(set), (std::vector<uint32_t>{0x8, 0, 0}));
    set.Reserve(1);
    EXPECT_EQ(set.WordCount(), 3);
}

TEST(BitSetTest, AssignFromAShorterValueLeavesNoOldBitBehind)
{
    // Bit 100 lies in the fourth word, while the assigned value has just one. Bits 40 and 100 sit
    // in words which that value does not store and must still read as unset.
    BitSet set = BitSet::Of({2, 40, 100});
    set.Assign(BitSet(3));
    EXPECT_FALSE(BitSet::Has(set, 40));
    EXPECT_FALSE(BitSet::Has(set, 100));
    EXPECT_TRUE(BitSet::Has(set, 3));
    EXPECT_FALSE(BitSet::Has(set, 2));

    BitSet copy = BitSet::Of({5, 99});
    // Assignment takes over the fill as well. Bit 99 is 96 + 3, so it shows up as 0x8 in the
    // fourth word, where only the fill can supply it.
    copy = BitSet({0x1}, true);
    EXPECT_TRUE(copy.Fill());
    EXPECT_EQ(Words(BitSet::And(copy, BitSet(99))), (std::vector<uint32_t>{0, 0, 0, 0x8}))
        << "bit 99 now reads as the fill";
}

// The starting size, the size to fit into, and the size expected.
struct FitCase {
    double w, h, tw, th;
    double ew, eh;
};

TEST(CPrintRectTest, FitKeepsTheAspectRatioAndTheCorner)
{
    // The smaller of the two factors wins: 20 x 10 into 100 x 100 allows 5 by width and 10 by
    // height, so the result is 100 x 50. A side of 0 gives no factor, and the rectangle keeps its
    // size.
    const FitCase cases[] = {
        {20, 10, 100, 100, 100, 50},  // by width
        {10, 20, 100, 100, 50, 100},  // by height
        {10, 10, 30, 30, 30, 30},     // tie: width factor
        {40, 40, 10, 20, 10, 10},     // scaled down
        {0, 10, 30, 30, 0, 10},       // no width: left as it is
        {10, 0, 30, 30, 10, 0},       // no height: left as it is
    };
    for (const FitCase& c : cases) {
        CPrintRect r(5, 7, 5 + c.w, 7 + c.h);
        r.Fit(CPrintSize(c.tw, c.th));
        EXPECT_DOUBLE_EQ(r.m_left, 5);
        EXPECT_DOUBLE_EQ(r.m_top, 7);
        EXPECT_DOUBLE_EQ(r.Width(), c.ew) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(r.Height(), c.eh) << c.w << "x" << c.h;
    }
}

// The rules to combine, and the four edges expected after aligning.
struct AlignCase {
    std::vector<int> bits;
    double left, top, right, bottom;
};

TEST(CPrintRectTest, AlignPlacesByTheFirstRuleOfEachAxis)
{
    // Without a rule the rectangle goes to the target's top left corner. Centred, its left edge is
    // 100 + (200 - 20) / 2 = 190 and its top 200 + (100 - 10) / 2 = 245. Fitting scales 20 x 10 by
    // 10 to exactly the target's size, which leaves the other rules nothing to move.
    const CPrintRect target(100, 200, 300, 300);  // 200 x 100
    const AlignCase cases[] = {
        {{}, 100, 200, 120, 210},
        {{AlignRight, AlignHCentre}, 280, 200, 300, 210},
        {{AlignOutsideLeft, AlignOutsideRight}, 80, 200, 100, 210},
        {{AlignOutsideRight}, 300, 200, 320, 210},
        {{AlignHCentre, AlignVCentre}, 190, 245, 210, 255},
        {{AlignBottom, AlignVCentre}, 100, 290, 120, 300},
        {{AlignOutsideTop, AlignOutsideBottom}, 100, 190, 120, 200},
        {{AlignOutsideBottom, AlignBottom}, 100, 300, 120, 310},
        {{AlignFit, AlignHCentre, AlignVCentre}, 100, 200, 300, 300},
        {{AlignFit, AlignRight}, 100, 200, 300, 300},
    };
    for (const AlignCase& c : cases) {
        // Starts away from the target, so even the case without rules has to move it.
        CPrintRect r(7, 9, 27, 19);  // 20 x 10
        BitSet flags;
        for (int bit : c.bits)
            flags = BitSet::Or(flags, BitSet(bit));
        r.Align(target, flags);
        EXPECT_DOUBLE_EQ(r.m_left, c.left) << ::testing::PrintToString(c.bits);
        EXPECT_DOUBLE_EQ(r.m_top, c.top) << ::testing::PrintToString(c.bits);
        EXPECT_DOUBLE_EQ(r.m_right, c.right) << ::testing::PrintToString(c.bits);
        EXPECT_DOUBLE_EQ(r.m_bottom, c.bottom) << ::testing::PrintToString(c.bits);
    }
}

TEST(CPrintRectTest, FitAndCentreAPictureIntoAWideWindow)
{
    // The height limits the factor to 30 / 16, which gives 30 x 30, centred at (90 - 30) / 2 = 30.
    // Fitting has to come before centring: centred at its old width, the left edge would be 37.
    CPrintRect picture(0, 0, 16, 16);
    picture.Align(CPrintRect(0, 0, 90, 30), BitSet::Of({AlignFit, AlignHCentre, AlignVCentre}));
    EXPECT_DOUBLE_EQ(picture.m_left, 30);
    EXPECT_DOUBLE_EQ(picture.m_right, 60);
    EXPECT_DOUBLE_EQ(picture.m_top, 0);
    EXPECT_DOUBLE_EQ(picture.m_bottom, 30);
}

// The weight t counts in 255ths: 0 gives a, 255 gives b, and values outside that range go beyond
// the two colours.
struct BlendCase {
    Argb a, b;
    int t;
    Argb expected;
};

TEST(BlendColourTest, MixesEachChannelAndKeepsTheFirstAlpha)
{
    // Each channel is a + (b - a) * t / 255, held within 0 to 255. From 0x40 towards 0xFF with
    // -255 that is 64 - 191 = -127, which becomes 0.
    const BlendCase cases[] = {
        {0xFF000000, 0xFFFFFFFF, 80, 0xFF505050},
        {0xFF102030, 0x00FFFFFF, 0, 0xFF102030},
        {0x80102030, 0xFFA0B0C0, 255, 0x80A0B0C0},
        {0xFFFF0000, 0xFF0000FF, 128, 0xFF7F0080},   // truncated toward zero both ways
        {0xFF404040, 0xFFFFFFFF, -255, 0xFF000000},  // a negative weight stops at 0
        {0xFFC0C0C0, 0xFF000000, -255, 0xFFFFFFFF},  // and beyond 255 at 255
        {0xFF404040, 0xFFFFFFFF, 510, 0xFFFFFFFF},
    };
    for (const BlendCase& c : cases)
        EXPECT_EQ(BlendColour(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << std::dec << c.t;
}

TEST(ParseRgbColourTest, ReadsThreeCommaSeparatedParts)
{
    // Each part keeps its low eight bits: 300 becomes 44 (0x2C) and -1 becomes 255. Leading digits
    // count, so "7y" is 7, and a part without a number is 0. A fourth part is ignored, and the
    // alpha is always 0xFF.
    const std::pair<std::string, Argb> cases[] = {
        {"0,128,255", 0xFF0080FF}, {"300,0,0", 0xFF2C0000}, {"", 0xFF000000},
        {"1,2", 0xFF010200},  // the missing blue is 0
        {"12", 0xFF0C0000},        {"1,,3", 0xFF010003},    {"x,7y,9", 0xFF000709},
        {" 5, 6,7,8", 0xFF050607}, {"-1,0,0", 0xFFFF0000},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseRgbColour(text), expected) << '"' << text << '"';
}

}  // namespace
