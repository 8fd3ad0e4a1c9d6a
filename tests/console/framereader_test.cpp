/*
 * Feeds byte blocks to a FrameReader and checks which answers come out, wherever the stream is
 * cut. A frame opens with "[<" and closes with ">]"; the first callback gets the text between the
 * brackets, the second a size when a frame outgrows the reader's limit. FeedAll gathers both in a
 * Collected, which the tests compare with expected lists. Further tests cover noise around frames,
 * the size limit and a reset made from inside a callback.
 */
#include "console/framereader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Collected {
    std::vector<std::string> answers;
    std::vector<std::size_t> overflows;
};

// Appends to out without clearing it, so repeated calls with the same reader and out act as one
// continued stream.
void FeedAll(FrameReader& reader, const std::vector<std::string>& blocks, Collected& out)
{
    for (const std::string& block : blocks)
        reader.Feed(
            block, [&](const std::string& a) { out.answers.push_back(a); },
            [&](std::size_t n) { out.overflows.push_back(n); });
}

// The second frame holds "[x]" in an attribute, so a cut can separate a bracket from the byte that
// decides its meaning.
const std::string kStream = "\r\n[<GetTime ver=\"v\"/>]\r\n[<GetConfig>\n <USER><A _=\"[x]\"/></USER>\n</GetConfig>]";
const std::vector<std::string> kExpected
    = {"<GetTime ver=\"v\"/>", "<GetConfig>\n <USER><A _=\"[x]\"/></USER>\n</GetConfig>"};

TEST(FrameReader, TwoFramesSplitAtEveryPositionGiveTheSameAnswers)
{
    // cut runs up to and including size(), so the first and last rounds contain an empty block,
    // which must change nothing.
    for (std::size_t cut = 0; cut <= kStream.size(); ++cut) {
        FrameReader reader;
        Collected got;
        FeedAll(reader, {kStream.substr(0, cut), kStream.substr(cut)}, got);
        EXPECT_EQ(got.answers, kExpected) << "cut at " << cut;
        EXPECT_EQ(reader.State(), 0);
    }
}

TEST(FrameReader, TwoFramesSplitAtEveryPairOfPositionsGiveTheSameAnswers)
{
    for (std::size_t a = 0; a <= kStream.size(); ++a)
        for (std::size_t b = a; b <= kStream.size(); ++b) {
            FrameReader reader;
            Collected got;
            FeedAll(reader, {kStream.substr(0, a), kStream.substr(a, b - a), kStream.substr(b)}, got);
            ASSERT_EQ(got.answers, kExpected) << "cuts at " << a << " and " << b;
        }
}

TEST(FrameReader, ByteByByteGivesTheSameAnswers)
{
    FrameReader reader;
    Collected got;
    for (char c : kStream)
        FeedAll(reader, {std::string(1, c)}, got);
    EXPECT_EQ(got.answers, kExpected);
}

TEST(FrameReader, NoiseTable)
{
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> answers;
    };
    // In "[<A>partial[<B/>]" the second "[<" discards "<A>partial". In the row with '>]' inside an
    // attribute the frame ends there, and the remaining "\"/>]" is noise.
    const std::vector<Case> cases = {
        {"junk outside frames", "OK\r\nhello <A/>] [<B/>] tail", {"<B/>"}},
        {"'[' not followed by '<'", "[x<A/>][ <B/>][<C/>]", {"<C/>"}},
        {"'[<' inside a frame restarts it", "[<A>partial[<B/>]", {"<B/>"}},
        {"'[' then other byte inside a frame is data", "[<A _=\"[1]\"/>]", {"<A _=\"[1]\"/>"}},
        {"'>>]' does not close", "[<A>>]</A>]", {"<A>>]</A>"}},
        {"'>' then other byte continues", "[<A>x</A>]", {"<A>x</A>"}},
        {"'>]' closes even inside an attribute", "[<A _=\">]\"/>]", {"<A _=\">"}},
        {"two frames back to back", "[<A/>][<B/>]", {"<A/>", "<B/>"}},
        {"empty brackets", "[]", {}},
    };
    for (const Case& c : cases) {
        FrameReader reader;
        Collected got;
        FeedAll(reader, {c.input}, got);
        EXPECT_EQ(got.answers, c.answers) << c.name;
        EXPECT_TRUE(got.overflows.empty()) << c.name;
    }
}

TEST(FrameReader, RunawayFrameIsCappedAndReported)
{
    FrameReader reader(64);
    Collected got;
    const std::string block(40, 'x');
    // The opening and one block come to 47 characters, under the limit of 64; the second block
    // exceeds it. The third then falls outside a frame, so a single overflow is reported.
    FeedAll(reader, {"[<A _=\"", block, block, block}, got);
    ASSERT_EQ(got.overflows.size(), 1u);
    EXPECT_GT(got.overflows[0], 64u);
    EXPECT_TRUE(got.answers.empty());
    EXPECT_LE(reader.Buffer().size(), 64u);
    // The reader is usable again for the next frame.
    FeedAll(reader, {"[<B/>]"}, got);
    EXPECT_EQ(got.answers, std::vector<std::string>{"<B/>"});
}

TEST(FrameReader, ResetFromTheAnswerCallbackKeepsReadingTheBlock)
{
    FrameReader reader;
    std::vector<std::string> answers;
    // Reset runs while Feed is still working through this block, so the place in the block must
    // not depend on the state that Reset clears.
    reader.Feed(
        "[<A/>][<B/>]",
        [&](const std::string& a) {
            answers.push_back(a);
            reader.Reset();
        },
        nullptr);
    EXPECT_EQ(answers, (std::vector<std::string>{"<A/>", "<B/>"}));
}

}  // namespace
