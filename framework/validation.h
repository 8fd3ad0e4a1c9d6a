// Value checks of form items: range texts, number conversions, regular
// expressions and the report of patterns that do not compile.
//
// A check may run on a module's thread and on the GUI thread at the same
// time: every check uses a matcher of its own and keeps no state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A range text: minimum, "-", maximum; with a kind, "@" + kind + ":" first.
std::string FormatRange(const std::string& minimum, const std::string& maximum, const std::string& kind);
// Cuts a range text into minimum and maximum.  The minimum starts after the
// first ":" (at the start without one); the separator is the first "-" after
// the minimum's first character, so "-100-100" has a negative minimum.
// Without a separator the maximum equals the minimum.
void SplitRange(const std::string& range, std::string& minimum, std::string& maximum);

// Decimal text to number, digit by digit from the right (a non-digit counts
// as 0 but keeps its place); a leading "-" negates; wraps modulo 2^64.
int64_t ParseDecimal64(const std::string& text);
// "byte.bit" to byte * 8 + bit; 0 without a point.
int64_t ParseByteBit(const std::string& text);
// Octal text as the range checks read it: leading blanks and a sign, digits
// up to the first non-octal character, clamped to the signed 32-bit range.
int64_t ParseOctal32(const std::string& text);

// True when the regular expression finds a match in the text.  A pattern
// that does not compile gives false and is reported through the sink.
bool MatchRegularExpression(const std::string& text, const std::string& pattern);

// A pattern that does not compile, with the compiler's error text.
struct PatternError {
    std::string pattern;
    std::string error;

    // The warning box's title and text ("\n" line breaks).
    static const char* Title() { return "Error in regular expression"; }
    std::string Text() const;
};

// Receives each faulty pattern once per process, on the thread whose check
// found it.  The sink must not block or show anything itself: the window
// layer installs one that hands the error to the GUI thread, which shows the
// warning box later.  The check that found the error goes on at once and
// counts the value as invalid.
using PatternErrorSink = std::function<void(const PatternError&)>;

// Installs the sink (an empty function removes it).  Errors found while no
// sink is installed are not remembered as reported.
void SetPatternErrorSink(PatternErrorSink sink);
