/*
 * Decides whether the text of a form field is acceptable, and names the state to show for it.
 * GetValideState handles repeated, hidden and empty values and passes the rest to IsValid, which
 * compares with a selection, matches a regular expression or tests a numeric range. Expressions
 * run through Match, which keeps compiled matchers per thread, so checks on several threads share
 * only the error reporting and its lock. A pattern that does not compile makes the value invalid
 * and goes to the installed sink.
 */
#include "framework/validation.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/regexx.h"
#include "framework/formitem.h"

namespace {

std::mutex g_sinkLock;
PatternErrorSink g_sink;                   // guarded by g_sinkLock
// The set outlives a change of sink: a pattern reported to one sink is not reported again to the
// next.
std::set<std::string> g_reportedPatterns;  // guarded by g_sinkLock

void ReportPatternError(const std::string& pattern, const std::string& error)
{
    PatternErrorSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkLock);
        // The sink is tested first, so a pattern that fails while none is installed is not marked
        // as reported and can still be reported later.
        if (!g_sink || !g_reportedPatterns.insert(pattern).second)
            return;
        sink = g_sink;
    }
    // Called without the lock, so a sink may install another one.
    sink(PatternError{pattern, error});
}

// One match; false for a faulty pattern. Each thread keeps its matchers,
// one per pattern, so that a pattern is compiled once and not for every
// value it checks (a list of thousands of entries validates each of them).
// The patterns are the forms' own, a few dozen; the store is bounded all
// the same.
bool Match(const std::string& text, const std::string& pattern)
{
    constexpr size_t kMaxMatchers = 256;
    thread_local std::map<std::string, std::unique_ptr<regexx::Regexx>> matchers;
    auto found = matchers.find(pattern);
    if (found == matchers.end()) {
        // When the store is full it is emptied as a whole; patterns still in use are compiled
        // again at their next check.
        if (matchers.size() >= kMaxMatchers)
            matchers.clear();
        found = matchers.emplace(pattern, std::make_unique<regexx::Regexx>()).first;
        found->second->SetExpression(pattern);
    }
    regexx::Regexx& matcher = *found->second;
    matcher.subject = text;
    try {
        return matcher.Execute() > 0;
    } catch (const regexx::Regexx::CompileException& e) {
        ReportPatternError(pattern, e.message());
    } catch (const regexx::Regexx::Exception&) {
    }
    return false;
}

bool StartsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

}  // namespace

std::string PatternError::Text() const { return "Error in regular expression:\n\n" + pattern + "\n\n" + error; }

void SetPatternErrorSink(PatternErrorSink sink)
{
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = std::move(sink);
}

bool MatchRegularExpression(const std::string& text, const std::string& pattern) { return Match(text, pattern); }

// ---------------------------------------------------------------- range texts

std::string FormatRange(const std::string& minimum, const std::string& maximum, const std::string& kind)
{
    if (kind.empty())
        return minimum + "-" + maximum;
    return "@" + kind + ":" + minimum + "-" + maximum;
}

void SplitRange(const std::string& range, std::string& minimum, std::string& maximum)
{
    const size_t colon = range.find(':');
    const size_t begin = colon == std::string::npos ? 0 : colon + 1;
    // The search starts one character late so that the sign of a negative minimum is not taken for
    // the separator: "-10-20" splits into "-10" and "20". A text without a separator, such as "5",
    // becomes both limits.
    const size_t separator = begin < range.size() ? range.find('-', begin + 1) : std::string::npos;
    if (separator == std::string::npos) {
        minimum = range.substr(std::min(begin, range.size()));
        maximum = minimum;
    } else {
        minimum = range.substr(begin, separator - begin);
        maximum = range.substr(separator + 1);
    }
}

// Adds up the digits from the last to the first. Other characters add nothing but still take a
// place, so "7x" gives 70; callers have to check the form of the text separately.
int64_t ParseDecimal64(const std::string& text)
{
    const bool negative = !text.empty() && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    uint64_t result = 0;
    uint64_t place = 1;
    for (size_t i = text.size(); i > first; --i) {
        const char c = text[i - 1];
        if (c >= '0' && c <= '9')
            result += uint64_t(c - '0') * place;
        place *= 10;
    }
    // The magnitude is built unsigned, so that the most negative 64-bit value, whose magnitude
    // does not fit the signed type, can be read too.
    if (negative)
        result = 0 - result;
    return int64_t(result);
}

// Turns a byte and bit position into one bit number, which makes limits comparable: "5.3" gives 5
// * 8 + 3 = 43. A text without a point gives 0.
int64_t ParseByteBit(const std::string& text)
{
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return 0;
    const uint64_t byte = uint64_t(ParseDecimal64(text.substr(0, point)));
    const uint64_t bit = uint64_t(ParseDecimal64(text.substr(point + 1)));
    return int64_t(byte * 8 + bit);
}

int64_t ParseOctal32(const std::string& text) { return ParseClampedNumber(text, 8); }

// ---------------------------------------------------------------- FormItem checks

std::string FormItem::DefaultPattern(int32_t type)
{
    // Only literals: nothing to build before concurrent use.
    switch (type) {
    case TypeId:
        return "^[a-zA-Z_]+[0-9a-zA-Z_]*$";
    case TypeNumber:
        return "^(\\d+)$";
    case TypeSigned:
        return "^([\\-]{0,1}(\\d+))$";
    case TypeHex:
        return "^([0-9,a-f,A-F]+)$";
    case TypeOct:
        return "^([0-7]+)$";
    case TypeByteBit:
        return "^([0-9]+\\.[0-7])$";
    case TypePhone:
        return "^((\\+[1-9]\\d{0,5}-\\d{1,5}-\\d{1,12}(-\\d{1,4})?))$";
    case TypeEmail:
        // Word characters, point and hyphen before the at sign; the hyphen
        // stands last in its class so that it is a literal.
        return "^([\\w.-]+@([\\w-]+\\.)+[\\w-]{2,4})$";
    case TypeExpressEmail:
        return "^([\\w-]{1,8}\\+[1-9]\\d{0,5}-\\d{2,5}-\\d{1,12})$";
    case TypeIP:
        return "^(\\b((25[0-5]|2[0-4]\\d|[01]\\d\\d|\\d?\\d)\\.){3}"
               "(25[0-5]|2[0-4]\\d|[01]\\d\\d|\\d?\\d)\\b)$";
    case TypeDomain:
        return "^((([\\w-]{2,}\\.){1,4}[\\w-]{2,6})|(\\b((25[0-5]|2[0-4]\\d|[01]\\d\\d|\\d?\\d)\\.){3}"
               "(25[0-5]|2[0-4]\\d|[01]\\d\\d|\\d?\\d)\\b))$";
    case TypeTimeSpan:
        return "^(\\d+(ms|s|m|h))$";
    case TypeTimeSpanPollRate:
        return "^(\\d{1,3}(s|m|h))$";
    default:
        return std::string();
    }
}

bool FormItem::IsValid(const std::string& value, const std::string* given) const
{
    // For these two types neither the given pattern nor Format is looked at. With selections the
    // value must equal one of them; without any, a value that is not empty will do.
    if (Type == TypeCheck || Type == TypeSelection) {
        if (Selections.empty())
            return !value.empty();
        for (const FormSelection& s : Selections) {
            if (s.Value == value)
                return true;
        }
        return false;
    }

    // A pattern from the caller wins even when it is empty, and an empty one accepts every value.
    // Next comes the item's Format, then the default of its type.
    const std::string pattern = given ? *given : !Format.empty() ? Format : DefaultPattern(Type);
    if (pattern.empty())
        return true;
    // The leading ^ tells an expression from a range, so a Format meant as an expression must
    // begin with it.
    if (pattern[0] == '^')
        return Match(value, pattern);

    std::string minText;
    std::string maxText;
    SplitRange(pattern, minText, maxText);
    int64_t v;
    int64_t lo;
    int64_t hi;
    std::string check;
    if (StartsWith(pattern, "@Oct:")) {
        v = ParseOctal32(value);
        lo = ParseOctal32(minText);
        hi = ParseOctal32(maxText);
        check = DefaultPattern(TypeOct);
    } else if (StartsWith(pattern, "@Byte.Bit:")) {
        v = ParseByteBit(value);
        lo = ParseByteBit(minText);
        hi = ParseByteBit(maxText);
        check = DefaultPattern(TypeByteBit);
    } else {
        v = ParseDecimal64(value);
        lo = ParseDecimal64(minText);
        hi = ParseDecimal64(maxText);
        // A negative minimum admits signed input: for "-10-20" the value "-5" passes both the
        // range and this pattern.
        check = DefaultPattern(lo < 0 ? TypeSigned : TypeNumber);
    }
    // The range test alone is not enough: in the range "1-100" the text "7x" parses as 70 and is
    // turned away only by the pattern.
    return lo <= v && v <= hi && Match(value, check);
}

FormItem::EValideState FormItem::GetValideState(const std::string& value, const std::string* repeated,
                                                const std::string* pattern, bool hidden) const
{
    // A differing repetition is reported even for a hidden field, as this test comes before the
    // one for hidden.
    if (Type == TypePassword && repeated && *repeated != value)
        return ValideNoMatch;
    if (hidden)
        return ValideGood;
    // An empty value skips the format check, so that an optional field may stay empty and an
    // obligatory one gets its own state below.
    if (!value.empty() && !IsValid(value, pattern))
        return ValideWrongFormat;
    if (value.empty() && Obligatory)
        return ValideEmptyObligatory;
    return ValideGood;
}
