// Reading the definition files of the product, country and PLC libraries:
// the file through the resource library, the tree in document order, and
// the conversion of their number texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class xmlistream;
class xmltag;

namespace definition {

// Parses the text of the definition file of that name (program directory
// first, then the built-in copy). A name found nowhere gives an empty
// document and 0. A text that does not parse gives 1 and an empty document,
// and the file's name, its source and the parser's error are logged, so a
// cut file is told from a missing one.
int ParseFile(const std::string& fileName, xmlistream& document);

// The element children of a node of that exact name, in document order.
std::vector<const xmltag*> Elements(const xmltag* node, const std::string& name);
// Every element child, in document order.
std::vector<const xmltag*> Elements(const xmltag* node);
// The first element child of that name, or null.
const xmltag* Element(const xmltag* node, const std::string& name);
// An attribute's text; empty when the node has no such attribute.
std::string Attr(const xmltag* node, const std::string& name);
bool HasAttr(const xmltag* node, const std::string& name);

// A value of the files ("ValueMin", "ValueMax") as a 64-bit integer:
// integer text is taken exactly (leading blanks and a sign allowed, ending
// at the first character that is no digit); text with a fractional part or
// an exponent is read as a decimal floating-point number and truncated
// toward zero. Either saturates at the limits of the type; text without a
// number, and NaN, give 0.
int64_t Value(const std::string& text);
// An index ("FirstIndex", "LastIndex"): the leading decimal digits after
// optional blanks and a sign, the sign negating the unsigned number, kept in
// 32 bits; 0 without digits.
int32_t Index(const std::string& text);
// An unsigned 32-bit number of the leading decimal digits (saturating); 0
// without digits.
uint32_t Unsigned(const std::string& text);
// Whether max - min is exactly 1, computed without overflow.
bool SpanIsOne(int64_t min, int64_t max);

}  // namespace definition
