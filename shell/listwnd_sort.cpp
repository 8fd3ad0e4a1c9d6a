/*
 * Puts two cell texts in order for the row sort of an entity list. Compare cuts both to a prefix,
 * tests each with IsNumberText, then weighs either the values from NumberOf or the letters through
 * CompareNoCase, and lets the flag turn the result round. IsNumber and NumberValue offer the same
 * test and value to other callers.
 */
#include "shell/listwnd_sort.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>

namespace listsort {

namespace {

// Lower case of an ISO-8859-1 letter.
unsigned char Lower(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c + 32);
    // Accented capitals lie 32 below their small letters too, 0xC0 and 0xE0 for one; 0xD7 is the
    // multiplication sign and has no case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<unsigned char>(c + 32);
    return c;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Lower(static_cast<unsigned char>(a[i]));
        const unsigned char y = Lower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    // Equal up to the shorter length: the shorter text goes first, "ab" before "ABC".
    return a.size() < b.size() ? -1 : 1;
}

bool IsNumberText(std::string_view text)
{
    bool point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            continue;
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c == '-' && i == 0)
            continue;
        return false;
    }
    return true;
}

double NumberOf(std::string_view text)
{
    double value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '-') {
        // from_chars takes no "-."; the sign is applied here.
        double magnitude = 0;
        if (std::from_chars(first + 1, last, magnitude).ec == std::errc())
            value = -magnitude;
        return value;
    }
    if (std::from_chars(first, last, value).ec != std::errc())
        value = 0;
    return value;
}

}  // namespace

bool IsNumber(const std::string& text) { return IsNumberText(text); }

double NumberValue(const std::string& text) { return NumberOf(text); }

int Compare(std::string_view a, std::string_view b, bool flag)
{
    // The compared prefixes are looked at in place: a sort compares each
    // cell many times.
    const std::string_view x = a.substr(0, MaxCompared);
    const std::string_view y = b.substr(0, MaxCompared);
    int order;
    // The cut comes before the test: 31 digits followed by letters still count as a number.
    if (IsNumberText(x) && IsNumberText(y)) {
        const double u = NumberOf(x);
        const double v = NumberOf(y);
        // Numbers: the larger first while the flag is set.
        order = u > v ? -1 : (u < v ? 1 : 0);
    } else {
        order = CompareNoCase(x, y);
    }
    // Negating keeps a tie at 0, so a stable sort leaves tied rows in their order either way.
    return flag ? order : -order;
}

}  // namespace listsort
