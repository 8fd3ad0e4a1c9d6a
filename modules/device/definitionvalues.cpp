/*
 * Parses definition files, finds elements and attributes in their trees, and turns number texts
 * into integers without overflow. The tree helpers accept a null node and answer with nothing, so
 * calls can be nested without checks in between. The number readers share a scanner that moves one
 * index past blanks, sign and digits; Value also looks at where it stopped to decide between
 * integer and floating-point reading.
 */
#include "modules/device/definitionvalues.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/imagelib.h"
#include "core/xml.h"
#include "framework/modulemanager.h"

namespace definition {

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips blanks and reads an optional sign; i is left on what follows.
bool ReadSign(const std::string& text, size_t& i)
{
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return negative;
}

// The digits from i on as an unsigned number, saturating at limit; false
// when there is no digit.
bool ReadDigits(const std::string& text, size_t& i, uint64_t limit, uint64_t& value)
{
    size_t start = i;
    value = 0;
    // The loop runs on after saturating, so that i still ends behind the last digit, where Value
    // looks for a point or exponent.
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        uint64_t digit = uint64_t(text[i] - '0');
        // The test comes before the multiplication, so nothing wraps. With limit 4294967295 and
        // value 429496729, a digit 5 still fits exactly, while a digit 6 gives the limit.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return i > start;
}

int64_t FromDouble(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // 2^63 is exact as a double while the largest int64_t is not, hence the test with >= above and
    // a plain < below.
    constexpr double two63 = 9223372036854775808.0;
    if (value >= two63)
        return std::numeric_limits<int64_t>::max();
    if (value < -two63)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);  // truncates toward zero
}

}  // namespace

int ParseFile(const std::string& fileName, xmlistream& document)
{
    const std::string text = ImageLib::GetXmlText(fileName);
    try {
        document.Parse(text);
        return 0;
    } catch (const std::exception& e) {
        // Drops whatever was parsed before the error, so callers see an empty document.
        document.Clear();
        ModuleManagerThread::Log("definition file \"" + fileName + "\" (" + ImageLib::GetSource(fileName)
                                 + ") does not parse: " + e.what());
        return 1;
    }
}

std::vector<const xmltag*> Elements(const xmltag* node, const std::string& name)
{
    std::vector<const xmltag*> out;
    if (node == nullptr || !node->HasChildren())
        return out;
    for (const xmltag* child : node->Children())
        if (child->GetKind() == xmltag_def::KindElem && !child->markup && child->GetName() == name)
            out.push_back(child);
    return out;
}

std::vector<const xmltag*> Elements(const xmltag* node)
{
    std::vector<const xmltag*> out;
    if (node == nullptr || !node->HasChildren())
        return out;
    for (const xmltag* child : node->Children())
        if (child->GetKind() == xmltag_def::KindElem && !child->markup)
            out.push_back(child);
    return out;
}

const xmltag* Element(const xmltag* node, const std::string& name)
{
    if (node == nullptr || !node->HasChildren())
        return nullptr;
    for (const xmltag* child : node->Children())
        if (child->GetKind() == xmltag_def::KindElem && !child->markup && child->GetName() == name)
            return child;
    return nullptr;
}

static const xmltag* FindAttr(const xmltag* node, const std::string& name)
{
    if (node == nullptr || !node->HasChildren())
        return nullptr;
    const auto& byName = node->ChildrenByName();
    // Children of all kinds share the name index, so an element with the attribute's name is
    // passed over.
    for (auto [it, end] = byName.equal_range(name); it != end; ++it)
        if (it->second->GetKind() == xmltag_def::KindAttr)
            return it->second;
    return nullptr;
}

std::string Attr(const xmltag* node, const std::string& name)
{
    const xmltag* attr = FindAttr(node, name);
    return attr ? attr->text : std::string();
}

// Tells a missing attribute from an empty one, which Attr cannot.
bool HasAttr(const xmltag* node, const std::string& name) { return FindAttr(node, name) != nullptr; }

int64_t Value(const std::string& text)
{
    size_t i = 0;
    const bool negative = ReadSign(text, i);
    const size_t digitsStart = i;
    uint64_t magnitude = 0;
    // The limit is 2^63, one more than the largest int64_t, because the smallest value has that
    // magnitude. It is returned as a constant below, since negating it as int64_t would overflow.
    const bool digits = ReadDigits(text, i, uint64_t(1) << 63, magnitude);
    const bool decimalRest = i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E');
    if (digits && !decimalRest) {
        if (negative)
            return magnitude == (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::min()
                                                    : -static_cast<int64_t>(magnitude);
        return magnitude >= (uint64_t(1) << 63) ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
    }
    // A fraction, an exponent, or words such as "inf" and "nan".
    double value = 0.0;
    // Parsing starts behind the blanks and sign because from_chars skips no blanks and takes no
    // plus; the sign is applied at the end. "-2.9" gives -2 and "1e3" gives 1000.
    const char* first = text.data() + digitsStart;
    const char* last = text.data() + text.size();
    auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (end == first)
        return 0;
    // from_chars leaves value unchanged in this case, so it is set here: "1e-400" becomes 0, and
    // "1e400" becomes infinity, which FromDouble saturates.
    if (error == std::errc::result_out_of_range) {
        // Too large, or too close to zero: the exponent's sign tells which.
        bool tiny = false;
        for (const char* p = first; p + 1 < end; ++p)
            if (*p == 'e' || *p == 'E')
                tiny = p[1] == '-';
        value = tiny ? 0.0 : HUGE_VAL;
    }
    return FromDouble(negative ? -value : value);
}

int32_t Index(const std::string& text)
{
    size_t i = 0;
    const bool negative = ReadSign(text, i);
    uint64_t value = 0;
    ReadDigits(text, i, std::numeric_limits<uint32_t>::max(), value);
    uint32_t bits = static_cast<uint32_t>(value);
    // Negation is done on unsigned bits, where wrapping is defined: "-1" becomes 4294967295 and
    // converts to -1.
    if (negative)
        bits = 0u - bits;
    return static_cast<int32_t>(bits);
}

uint32_t Unsigned(const std::string& text)
{
    // No sign is read, so "-5" and "+5" both give 0.
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    uint64_t value = 0;
    ReadDigits(text, i, std::numeric_limits<uint32_t>::max(), value);
    return static_cast<uint32_t>(value);
}

// The difference of two int64_t values can need 65 bits, so it is taken in 128.
bool SpanIsOne(int64_t min, int64_t max) { return static_cast<__int128>(max) - static_cast<__int128>(min) == 1; }

}  // namespace definition
