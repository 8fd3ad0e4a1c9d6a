// Number texts of form items: sizes and amounts shown with the thousands
// separator and decimal point of the current language.
#pragma once

#include <string>

// The value rounded to the given decimals (0 to 9; others are clamped) and
// printed with exactly that many, the integer part in groups of three
// joined by thousands.  Without decimals no point is printed.  A negative
// value gets a leading "-"; a value that is not finite gives "".
std::string FormatNumberText(double value, int decimals, const std::string& thousands, const std::string& point);

// The same with the language texts "ThousandsSeparator" and
// "FloatingPointSeparator".
std::string FormatNumberText(double value, int decimals);
