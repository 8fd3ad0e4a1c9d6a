// The order of an entity list's rows by one column: cells that both hold
// numbers compare by value, all others as text without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace listsort {

// Cells are compared by at most this many characters.
constexpr size_t MaxCompared = 31;

// Digits, at most one ".", a "-" only first; the empty text, "-" and "."
// count too (as 0).
bool IsNumber(const std::string& text);
// The value of a number text (0 for "", "-" and "."); never the locale's.
double NumberValue(const std::string& text);

// Below 0 when the row of a goes before the row of b, above 0 after it, 0
// when they tie. With the direction flag set numbers run from the largest
// down and texts ascend; clear, both the other way.
int Compare(std::string_view a, std::string_view b, bool flag);

}  // namespace listsort
