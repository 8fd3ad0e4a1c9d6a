// Number texts of the definition files: integers exactly, decimals
// truncated, everything saturating instead of overflowing.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "modules/device/definitionvalues.h"
#include "tests/modules/device/definitiontests.h"

namespace {

// Checks how number texts become integers: leading blanks and a plus sign are accepted, text after
// the number is ignored, and a text without a number gives 0. Results beyond the range of the type
// stop at its limit. SpanIsOne is checked at the same limits, where a plain subtraction would
// wrap.
constexpr int64_t Max64 = std::numeric_limits<int64_t>::max();
constexpr int64_t Min64 = std::numeric_limits<int64_t>::min();

TEST(DefinitionValue, ConvertsEveryTextWithoutOverflow)
{
    // "9007199254740993" is 2^53 + 1, which a double would round to 9007199254740992, while "1e3"
    // has to be read with its exponent to give 1000 and not 1.
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"4294967295", 4294967295},
        {"-1.9", -1},
        {"1.9", 1},
        {"12abc", 12},
        {"", 0},
        {"abc", 0},
        {"18446744073709551615", Max64},  // the largest unsigned value saturates
        {"9223372036854775807", Max64},
        {"9007199254740993", 9007199254740993},  // exact, not rounded through a double
        {"-9223372036854775808", Min64},
        {"-99999999999999999999", Min64},
        {"1e30", Max64},
        {"-1e30", Min64},
        {"1e999", Max64},
        {"1e-999", 0},
        {"1e3", 1000},
        {"  +32767", 32767},
        {"-32768", -32768},
        {"nan", 0},
        {"-inf", Min64},
        {".5", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(definition::Value(c.text), c.value) << '"' << c.text << '"';
}

TEST(DefinitionValue, SpanOfOneIsComputedWithoutOverflow)
{
    EXPECT_TRUE(definition::SpanIsOne(0, 1));
    EXPECT_TRUE(definition::SpanIsOne(-1, 0));
    EXPECT_FALSE(definition::SpanIsOne(0, 255));
    // The order counts: from 1 to 0 the span is -1.
    EXPECT_FALSE(definition::SpanIsOne(1, 0));
    // max - min of these does not fit 64 bits; wrapped it would come out 1.
    EXPECT_FALSE(definition::SpanIsOne(Max64, Min64));
    // The true span is 2^64 - 1, which would wrap to -1.
    EXPECT_FALSE(definition::SpanIsOne(Min64, Max64));
}

TEST(DefinitionValue, IndexesAndSizesReadTheirLeadingDigits)
{
    EXPECT_EQ(definition::Index("34"), 34);
    EXPECT_EQ(definition::Index(" -7"), -7);
    EXPECT_EQ(definition::Index("14999.7"), 14999);
    EXPECT_EQ(definition::Index("x1"), 0);
    EXPECT_EQ(definition::Index(""), 0);
    EXPECT_EQ(definition::Unsigned("4294967295"), 4294967295u);
    // Too large a number stops at the top of 32 bits, and "-1" below gives 0 instead of wrapping
    // to 4294967295.
    EXPECT_EQ(definition::Unsigned("99999999999"), 4294967295u);
    EXPECT_EQ(definition::Unsigned("2048kB"), 2048u);
    EXPECT_EQ(definition::Unsigned("-1"), 0u);
}

}  // namespace
