/*
 * Turns a number into grouped text by way of one integer, the value counted in units of its last
 * decimal. The overload without separators fetches them from the language texts and calls the
 * other.
 */
#include "forms/numbertext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/mlstring.h"

std::string FormatNumberText(double value, int decimals, const std::string& thousands, const std::string& point)
{
    if (!std::isfinite(value))
        return std::string();
    decimals = std::clamp(decimals, 0, 9);
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // Rounded once in whole units of the last decimal, so that the integer
    // part and the fraction come from the same number.
    const double scaled = std::round(std::fabs(value) * scale);
    // Keeps the conversion below within the range of uint64_t; a larger number gives an empty
    // text.
    if (scaled >= 9.0e18)
        return std::string();
    const auto units = static_cast<uint64_t>(scaled);
    const auto whole = units / static_cast<uint64_t>(scale);
    const auto fraction = units % static_cast<uint64_t>(scale);

    std::string digits = std::to_string(whole);
    std::string text;
    // The first group takes one to three digits: "1234567" starts with "1", then come "234" and
    // "567".
    const size_t head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
    text = digits.substr(0, head);
    for (size_t at = head; at < digits.size(); at += 3)
        text += thousands + digits.substr(at, 3);
    if (decimals > 0) {
        char buffer[24];  // room for any 64-bit value
        // Zeros are filled in on the left: 1.05 with two decimals is 105 units, and its fraction 5
        // must print as "05".
        std::snprintf(buffer, sizeof buffer, "%0*llu", decimals, static_cast<unsigned long long>(fraction));
        text += point + buffer;
    }
    // A value that rounds to zero gets no sign, such as -0.001 with two decimals.
    if (value < 0 && units != 0)
        text = "-" + text;
    return text;
}

std::string FormatNumberText(double value, int decimals)
{
    return FormatNumberText(value, decimals, MLString("ThousandsSeparator").ToString(),
                            MLString("FloatingPointSeparator").ToString());
}
