/*
 * Checks values typed into form fields against the built-in pattern of their type, a format, a
 * range or a list of selections, and the state a field shows as a result. Further tests cover the
 * reports about patterns that do not compile, checks from two threads at once, and the helpers
 * that split ranges and read numbers. Most tests walk a table of inputs and expected results. The
 * sink for pattern errors is state the tests share: its callbacks refer to locals of a test, so it
 * is set back to null once they have done their work.
 */
#include "framework/validation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/formitem.h"
#include "tests/support/hangguard.h"

namespace {

// Sets only the type, the format and the selections, and leaves the rest of the item at its
// defaults. Each selection is named after its value; an empty value gets a name of its own, so
// that the choice still has a text.
FormItem MakeItem(int type, const std::string& format = std::string(), const std::vector<std::string>& values = {})
{
    FormItem item;
    item.Type = type;
    item.Format = format;
    for (const std::string& v : values) {
        FormSelection s;
        s.Value = v;
        s.Name = v.empty() ? "Dec" : v;
        item.Selections.push_back(s);
    }
    return item;
}

// One value checked against one item. A null pattern leaves the item's own rules in force, while a
// given one takes their place for this check.
struct CheckCase {
    int type;
    const char* format;
    const char* value;
    const char* pattern;  // null: the item's own
    bool valid;
};

TEST(FormItemValidation, ValuesAgainstPatternsAndRanges)
{
    using F = FormItem;
    // Ranges compare numbers, not text: "007" lies within 0-255. In "-100-100" the first hyphen is
    // a sign and the second separates the limits. An octal 20 is 16 and exceeds octal 17, which is
    // 15. In Byte.Bit form 15.7 is bit 127 and 16.0 is bit 128, one too many; 3.8 fails because a
    // byte's bits end at 7.
    const CheckCase cases[] = {
        // Built-in patterns of the Types.
        {F::TypeString, "", "anything at all", nullptr, true},
        {F::TypeString, "", "", nullptr, true},
        {F::TypeId, "", "MyItem_1", nullptr, true},
        {F::TypeId, "", "1abc", nullptr, false},
        {F::TypeNumber, "", "12345", nullptr, true},
        {F::TypeNumber, "", "12a", nullptr, false},
        {F::TypeNumber, "", "", nullptr, false},
        {F::TypeSigned, "", "-12345", nullptr, true},
        {F::TypeSigned, "", "--1", nullptr, false},
        {F::TypeHex, "", "1F", nullptr, true},
        {F::TypeHex, "", "0a,b", nullptr, true},  // the comma belongs to the class
        {F::TypeHex, "", "G", nullptr, false},
        {F::TypeOct, "", "17", nullptr, true},
        {F::TypeOct, "", "18", nullptr, false},
        {F::TypeByteBit, "", "2.3", nullptr, true},
        {F::TypeByteBit, "", "2.8", nullptr, false},
        {F::TypePhone, "", "+49-172-123456", nullptr, true},
        {F::TypePhone, "", "+49-172-123456-789", nullptr, true},
        {F::TypePhone, "", "0172123456", nullptr, false},
        {F::TypeEmail, "", "miller@example.com", nullptr, true},
        {F::TypeEmail, "", "a.b-c_d@mail.example.com", nullptr, true},
        {F::TypeEmail, "", "miller@example", nullptr, false},
        // The top-level domain has two to four letters.
        {F::TypeEmail, "", "x@example.de", nullptr, true},
        {F::TypeEmail, "", "x@example.info", nullptr, true},
        {F::TypeEmail, "", "x@example.local", nullptr, false},
        {F::TypeEmail, "", "x@example.d", nullptr, false},
        {F::TypeEmail, "", "mil ler@example.com", nullptr, false},
        {F::TypeExpressEmail, "", "miller+49-30-123456", nullptr, true},
        {F::TypeExpressEmail, "", "toolongname+49-30-123456", nullptr, false},
        {F::TypeIP, "", "192.168.0.1", nullptr, true},
        {F::TypeIP, "", "256.1.1.1", nullptr, false},
        // Each octet ends at 255, the last one too.
        {F::TypeIP, "", "255.255.255.0", nullptr, true},
        {F::TypeIP, "", "10.249.0.255", nullptr, true},
        {F::TypeIP, "", "1.1.1.256", nullptr, false},
        {F::TypeIP, "", "1.260.1.1", nullptr, false},
        {F::TypeDomain, "", "www.example.com", nullptr, true},
        {F::TypeDomain, "", "10.0.0.1", nullptr, true},
        {F::TypeDomain, "", "x", nullptr, false},
        {F::TypeTimeSpan, "", "10ms", nullptr, true},
        {F::TypeTimeSpan, "", "1d", nullptr, false},
        {F::TypeTimeSpanPollRate, "", "100s", nullptr, true},
        {F::TypeTimeSpanPollRate, "", "1000s", nullptr, false},
        {F::TypePassword, "", "", nullptr, true},
        // Formats: a regular expression, decimal ranges.
        {F::TypeString, "^$", "", nullptr, true},
        {F::TypeString, "^$", "x", nullptr, false},
        {F::TypeString, "0-255", "255", nullptr, true},
        {F::TypeString, "0-255", "007", nullptr, true},
        {F::TypeString, "0-255", "256", nullptr, false},
        {F::TypeString, "0-255", "-1", nullptr, false},
        {F::TypeString, "0-255", "", nullptr, false},
        {F::TypeString, "-100-100", "-5", nullptr, true},
        {F::TypeString, "-100-100", "100", nullptr, true},
        {F::TypeString, "-100-100", "-100", nullptr, true},
        {F::TypeString, "-100-100", "-101", nullptr, false},
        {F::TypeString, "-100-100", "+5", nullptr, false},
        {F::TypeString, "5", "5", nullptr, true},
        {F::TypeString, "5", "6", nullptr, false},
        {F::TypeString, "7-7", "7", nullptr, true},
        {F::TypeString, "7-7", "8", nullptr, false},
        {F::TypeNumber, "0-5", "99999999999999999999999999", nullptr, false},  // no crash
        // Octal ranges.
        {F::TypeString, "@Oct:0-17", "17", nullptr, true},
        {F::TypeString, "@Oct:0-17", "20", nullptr, false},
        {F::TypeString, "@Oct:0-17", "8", nullptr, false},
        // Byte.Bit ranges.
        {F::TypeString, "@Byte.Bit:0.0-15.7", "15.7", nullptr, true},
        {F::TypeString, "@Byte.Bit:0.0-15.7", "0.0", nullptr, true},
        {F::TypeString, "@Byte.Bit:0.0-15.7", "3.8", nullptr, false},
        {F::TypeString, "@Byte.Bit:0.0-15.7", "16.0", nullptr, false},
        {F::TypeString, "@Byte.Bit:0.0-15.7", "15", nullptr, false},
        // A given range replaces the item's Format.
        {F::TypeNumber, "0-255", "300", "300-400", true},
        {F::TypeNumber, "0-255", "255", "300-400", false},
        {F::TypeString, "", "11", "0-10", false},
        // MaxLength plays no part.
        {F::TypeString, "", "a value far longer than any limit", nullptr, true},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " format '" + c.format + "' value '" + c.value
                     + "'");
        FormItem item = MakeItem(c.type, c.format);
        // Set for every row to show that neither setting enters into IsValid: the long text passes
        // despite a limit of 5, and an empty string passes although the item is obligatory.
        item.MaxLength = 5;
        item.Obligatory = true;  // emptiness is judged by the callers
        const std::string pattern = c.pattern ? c.pattern : "";
        // A row without a pattern passes a null pointer, not the empty string, so that the item's
        // own format applies.
        EXPECT_EQ(item.IsValid(c.value, c.pattern ? &pattern : nullptr), c.valid);
    }
}

TEST(FormItemValidation, SelectionsDecideForChoiceItems)
{
    // Without selections there is nothing to compare with, so whatever is not empty is accepted.
    const FormItem none = MakeItem(FormItem::TypeSelection);
    EXPECT_FALSE(none.IsValid(""));
    EXPECT_TRUE(none.IsValid("anything"));

    // Once there are selections, only their exact values count. The empty text is valid here
    // because it is one of them, not because emptiness is allowed in general.
    const FormItem choice = MakeItem(FormItem::TypeSelection, "0-9", {"", "A"});
    EXPECT_TRUE(choice.IsValid(""));
    EXPECT_TRUE(choice.IsValid("A"));
    EXPECT_FALSE(choice.IsValid("a"));  // case-sensitive
    EXPECT_FALSE(choice.IsValid("5"));  // the Format plays no part
    const std::string range = "0-9";
    EXPECT_FALSE(choice.IsValid("5", &range));  // nor does a given range
    EXPECT_TRUE(choice.IsValid("A", &range));

    // A check box follows the same rule as a selection: "2" is not among its two values.
    const FormItem check = MakeItem(FormItem::TypeCheck, "", {"0", "1"});
    EXPECT_TRUE(check.IsValid("1"));
    EXPECT_FALSE(check.IsValid("2"));
}

// Hiding a field waives the format and the obligatory check, so "x" and the empty number become
// good, but a password that differs from its repetition is still reported.
TEST(FormItemValidation, StatesOfAField)
{
    using F = FormItem;
    FormItem password = MakeItem(F::TypePassword);
    FormItem number = MakeItem(F::TypeNumber);
    number.Obligatory = true;
    const std::string same = "secret";
    // Differs from the other text only in the case of its last letter, so a comparison that
    // ignored case would miss the mismatch.
    const std::string other = "secreT";
    struct {
        const FormItem* item;
        const char* value;
        // The second entry of a password; null when the field has none to compare with.
        const std::string* repeated;
        bool hidden;
        F::EValideState state;
    } const cases[] = {
        {&password, "secret", &same, false, F::ValideGood},    {&password, "secret", &other, false, F::ValideNoMatch},
        {&password, "secret", &other, true, F::ValideNoMatch},  // even while hidden
        {&number, "12", nullptr, false, F::ValideGood},        {&number, "x", nullptr, false, F::ValideWrongFormat},
        {&number, "x", nullptr, true, F::ValideGood},          {&number, "", nullptr, false, F::ValideEmptyObligatory},
        {&number, "", nullptr, true, F::ValideGood},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.item->GetValideState(c.value, c.repeated, nullptr, c.hidden), c.state);
    }
}

TEST(FormItemValidation, BuiltInPatternsCompileAndAcceptTheirSamples)
{
    std::vector<std::string> errors;
    // Installed before the first check, so that a pattern failing to compile anywhere in the loop
    // leaves an entry.
    SetPatternErrorSink([&](const PatternError& e) { errors.push_back(e.pattern + ": " + e.error); });
    for (int type = 0; type <= 20; ++type) {
        SCOPED_TRACE(type);
        FormItem item = MakeItem(type);
        const std::string sample = item.DefaultFormatHelp().ToString();
        // Every line of the sample is a valid value of its Type.
        size_t start = 0;
        // Walks the sample line by line. For "a\nb" the first line ends at 1 and the next starts
        // at 2; no further line end is found, so the end becomes the size 3, and the start moves
        // to 4, which ends the loop. An empty sample is skipped as a whole.
        while (!sample.empty() && start <= sample.size()) {
            const size_t end = std::min(sample.find('\n', start), sample.size());
            const std::string line = sample.substr(start, end - start);
            // The samples of the two time span types are not tried as values; their patterns are
            // still compiled below.
            if (type != FormItem::TypeTimeSpan && type != FormItem::TypeTimeSpanPollRate) {
                EXPECT_TRUE(item.IsValid(line)) << line;
            }
            start = end + 1;
        }
        // Matches against an empty text only to have the pattern compiled. The result does not
        // matter, since a failure would reach the sink.
        const std::string pattern = FormItem::DefaultPattern(type);
        if (!pattern.empty())
            MatchRegularExpression("", pattern);
    }
    SetPatternErrorSink(nullptr);
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A faulty pattern rejects every value, the empty one included, and is reported once per pattern
// text. Two items of different types and a direct call share the same text here, so nine checks
// give a single report.
TEST(FormItemValidation, FaultyPatternIsReportedOnceAndRejects)
{
    // Guards the list, so the callback may be called from whichever thread runs into the faulty
    // pattern.
    std::mutex lock;
    std::vector<PatternError> reported;
    SetPatternErrorSink([&](const PatternError& e) {
        std::lock_guard<std::mutex> guard(lock);
        reported.push_back(e);
    });
    const FormItem first = MakeItem(FormItem::TypeString, "^[unclosed");
    const FormItem second = MakeItem(FormItem::TypeNumber, "^[unclosed");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(first.IsValid("u"));
        EXPECT_FALSE(second.IsValid(""));
        EXPECT_FALSE(MatchRegularExpression("u", "^[unclosed"));
    }
    // Ends the test if the count is wrong, because the lines below read the first entry.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].pattern, "^[unclosed");
    EXPECT_EQ(reported[0].error, "missing terminating ] for character class");
    EXPECT_STREQ(PatternError::Title(), "Error in regular expression");
    EXPECT_EQ(reported[0].Text(),
              "Error in regular expression:\n\n^[unclosed\n\nmissing terminating ] for character class");

    // Another faulty pattern is reported on its own.
    EXPECT_FALSE(MatchRegularExpression("x", "^(open"));
    EXPECT_EQ(reported.size(), 2u);
    SetPatternErrorSink(nullptr);

    // Without a sink nothing is remembered: a sink installed later hears of it.
    EXPECT_FALSE(MatchRegularExpression("x", "^a{2,1}"));
    int later = 0;
    SetPatternErrorSink([&](const PatternError&) { ++later; });
    EXPECT_FALSE(MatchRegularExpression("x", "^a{2,1}"));
    EXPECT_FALSE(MatchRegularExpression("x", "^a{2,1}"));
    SetPatternErrorSink(nullptr);
    EXPECT_EQ(later, 1);
}

// One item is checked from two threads, one with a good and one with a bad address. Matching state
// kept in the item or shared between calls could let one thread see the other's result.
TEST(FormItemValidation, ConcurrentChecksOfOneItemKeepTheirOwnResults)
{
    const FormItem email = MakeItem(FormItem::TypeEmail);
    // Counts wrong results instead of checking inside the thread. The item is captured by
    // reference; it is declared before the futures, whose destructors wait for their threads, so
    // it outlives both.
    auto run = [&email](const std::string& value, bool expected) {
        int wrong = 0;
        for (int i = 0; i < 300; ++i) {
            if (email.IsValid(value) != expected)
                ++wrong;
        }
        return wrong;
    };
    auto good = std::async(std::launch::async, run, "miller@example.com", true);
    auto bad = std::async(std::launch::async, run, "not an address", false);
    // Waits with a limit before get(), which would itself block without one.
    ASSERT_EQ(good.wait_for(kHangGuard), std::future_status::ready);
    ASSERT_EQ(bad.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(good.get(), 0);
    EXPECT_EQ(bad.get(), 0);
}

TEST(RangeTexts, FormatAndSplit)
{
    // The head with "@" and ":" is written only when a kind is given.
    EXPECT_EQ(FormatRange("1", "2", ""), "1-2");
    EXPECT_EQ(FormatRange("0", "17", "Oct"), "@Oct:0-17");
    // A hyphen in first place is a sign, so "-100--5" splits at the second hyphen and leaves "-5"
    // as the maximum. A single number is both limits, and a head before the colon is dropped
    // first.
    struct {
        const char* range;
        const char* minimum;
        const char* maximum;
    } const cases[] = {
        {"0-255", "0", "255"},
        {"-100-100", "-100", "100"},
        {"-100--5", "-100", "-5"},
        {"5", "5", "5"},
        {"-5", "-5", "-5"},
        {"@Oct:0-17", "0", "17"},
        {"@Byte.Bit:0.0-15.7", "0.0", "15.7"},
        {"@Kind:-5-10", "-5", "10"},  // a negative minimum after a head
        {"", "", ""},
        {"@Oct:", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        // Filled beforehand to prove that both outputs are overwritten, even by an empty range.
        std::string minimum = "junk";
        std::string maximum = "junk";
        SplitRange(c.range, minimum, maximum);
        EXPECT_EQ(minimum, c.minimum);
        EXPECT_EQ(maximum, c.maximum);
    }
}

TEST(RangeTexts, NumberConversions)
{
    // Decimal reading takes a foreign character as a zero digit: "12a" gives 120 and "2.3" gives
    // 203. Octal reading stops there instead, so "12a" is 1*8+2 = 10. Byte.Bit counts eight bits
    // to a byte, "2.3" being 2*8+3 = 19, and gives 0 for a text without a point. On overflow the
    // decimal reader wraps, 2 to the power of 64 becoming 0, while the octal one stops at the
    // 32-bit limits.
    struct {
        const char* text;
        int64_t decimal;
        int64_t byteBit;
        int64_t octal;
    } const cases[] = {
        {"12a", 120, 0, 10},
        {"-0", 0, 0, 0},
        {"", 0, 0, 0},
        {"-", 0, 0, 0},
        {"-42", -42, 0, -34},
        {"+5", 5, 0, 5},
        {"2.3", 203, 19, 2},
        {"15.7", 1507, 127, 13},
        {" 17", 17, 0, 15},
        {"18446744073709551616", 0, 0, 1},           // wraps
        {"77777777777", 77777777777, 0, INT32_MAX},  // clamps
        {"-777777777777", -777777777777, 0, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDecimal64(c.text), c.decimal);
        EXPECT_EQ(ParseByteBit(c.text), c.byteBit);
        EXPECT_EQ(ParseOctal32(c.text), c.octal);
    }
}

}  // namespace
