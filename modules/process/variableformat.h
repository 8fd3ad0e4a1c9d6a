// The display format of a PLC variable: the text of its item
// "VariableFormat", composed from the format editors of the form "Variable"
// and taken apart into them again.
//
//   "F" sign-or-cast padding width decimal precision thousand radix ";" prefix "%" unit "%" suffix
//   "G" sign-or-cast padding width decimal precision thousand ";" prefix "%" unit "%" suffix
//   "S" bytes ";" prefix "%%" suffix
//   "?" true-text "," false-text
//   "*" the fixed text "(not implemented)"
//   no type: ";%U%" with a unit, else nothing
//
// Nothing in the text is quoted: the editors refuse the texts that would
// read back as something else (see the patterns below), and the decimal
// separator of a number is never left out, so that a precision is never
// read as a width.
#pragma once

#include <string>
#include <vector>

class Entity;

// Patterns of the editors whose free text goes into the format text. The
// bundle gives the plain ones to its items; prefix and suffix take the
// stricter ones while a unit is chosen (the form logic sets them).
//   prefix: no ";", "%%" or "%U%", and no "%" at its end; with a unit also
//           no "%U" at its end
//   suffix: no ";", "%%" or "%U%"; with a unit also no "%" at its start
//   true text: no "," and no ";"
//   false text: no ";"
extern const char* const kFormatPrefixPattern;
extern const char* const kFormatPrefixWithUnitPattern;
extern const char* const kFormatSuffixPattern;
extern const char* const kFormatSuffixWithUnitPattern;
extern const char* const kFormatCompareTruePattern;
extern const char* const kFormatCompareFalsePattern;

// The separator a number's format uses when its editor is empty.
extern const char* const kDefaultDecimalSeparator;

// The value of the present variant of "VariableFmtType" ("|Bit" or "|Int");
// false when neither is present.
bool PresentFormatType(const Entity& variable, std::string& type);

// The format text of the editors of the variable; false, and text left
// alone, when no format type variant is present.
bool ComposeFormatText(const Entity& variable, std::string& text);

// Sets the editors of the variable from its "VariableFormat"; editors the
// text does not name keep their values.
void ParseFormatText(Entity& variable);

// One presence of a format editor.
struct FormatEditorPresence {
    std::string id;
    bool present = false;
    bool operator==(const FormatEditorPresence&) const = default;
};

// The presence of the format editors below the format type, in the order
// in which the form applies them ("VariableFmtCaseDefaultString" twice: once
// with the case list, once by its own rule). plc: the variable's class is
// "PLC"; the other facts come from the variable itself.
std::vector<FormatEditorPresence> FormatEditorPresences(const Entity& variable, bool plc);

// Whether the suffix editor must refuse a leading "%" (a unit is chosen).
bool FormatUnitChosen(const Entity& variable);
