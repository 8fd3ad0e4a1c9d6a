// Form item definitions: one field of a form, read from a "FormItem" element
// of the bundle, with its selectable values (FormSelection).
//
// Items are read once and then shared read-only between the owning module's
// thread and the GUI thread; nothing in a FormItem changes after reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/mlstring.h"
#include "core/xml.h"

// One selectable value of a Selection, Check or Buttons item.
class FormSelection {
public:
    // Reads the "FormSelection" element the iterator points at (the cursor
    // stands on its parent); an element of another name is not read.
    void ReadXml(xmlistream& reader, xmlchild_iterator& element);

    std::string Name;  // shown for the value; the Value when not given
    std::string Value;
    bool Invisible = false;
};

// The function through which every Default text passes (see GetDefault).
using DefaultValueHookFn = std::string (*)(const std::string& text);

// Installs the process-wide default-value hook (null removes it).  Meant to
// be called once at start-up, before any module runs; safe at any time.
void SetDefaultValueHook(DefaultValueHookFn hook);
DefaultValueHookFn GetDefaultValueHook();

class FormItem {
public:
    // Kinds of value and window (the Type attribute).
    enum EType : int32_t {
        TypeString = 0,
        TypeId = 1,
        TypeNumber = 2,
        TypeSigned = 3,
        TypeHex = 4,
        TypeOct = 5,
        TypeByteBit = 6,
        TypePhone = 7,
        TypeEmail = 8,
        TypeExpressEmail = 9,
        TypeIP = 10,
        TypeDomain = 11,
        TypeCheck = 12,
        TypeSelection = 13,
        TypePassword = 14,
        TypeDateTime = 15,
        TypeTimeSpan = 16,
        TypeTimeSpanPollRate = 17,
        TypeButtons = 18,
        TypeShape = 19,
        TypeText = 20,
    };

    // Validation state of one field as the form engine shows it.
    enum EValideState : int32_t {
        ValideGood = 1,
        ValideEmptyObligatory = 2,
        ValideWrongFormat = 3,
        ValideNoMatch = 4,
    };

    enum EAlign : int32_t { AlignLeft = 0, AlignCenter = 1, AlignRight = 2 };

    FormItem() = default;

    // Reads the "FormItem" element the iterator points at (the cursor stands
    // on the enclosing "FormGroup"); an element of another name is not read
    // and the item keeps what it had.  XML errors propagate.
    void ReadXml(xmlistream& reader, xmlchild_iterator& element);

    // Type by its bundle name ("ByteBit" for 6; any unknown text gives 0).
    static int32_t TypeFromName(const std::string& name);
    // Type name as the exchange file writes it ("Byte.Bit" for 6; "String"
    // for 0 and any number outside 1..20).
    static std::string TypeName(int32_t type);

    // 0 for the edit field family, else the Type itself.
    int GetWindowType() const;
    bool IsListable() const;
    int GetDefaultAlign() const;
    // The Default text, passed through the default-value hook when one is
    // installed.  The stored text never changes.
    std::string GetDefault() const;
    std::string GetImage() const { return Image; }
    std::string GetTranslate() const { return Translate; }
    // Path up to, not including, its first "(".
    std::string GetPathBase() const;
    // Id up to, not including, its first "|".
    std::string GetBaseId() const;
    // True when Id begins with base + "|"; exact then tells whether Id is
    // exactly base + "|" + variant and the item is Dynamic.  exact is left
    // alone when the result is false.
    bool IsVariantOf(const std::string& base, const std::string& variant, bool& exact) const;

    // The text shown for a value: the name of the first selection with that
    // value (or the value), translated through Translate when the language
    // table has Translate + "." + text; translated tells whether it had.
    std::string GetDisplayText(const std::string& value, bool* translated = nullptr) const;
    // Translate + "." + value as a language text when the table has it, else
    // the value as a literal text.
    MLString TranslateValue(const std::string& value) const;
    // The format help without a FormatHelp attribute: the item's own help
    // when it has text, a range Format as its own help, else the sample of
    // the item's Type.
    MLString DefaultFormatHelp() const;

    // --- value checks (validation.cpp)

    // Whether value passes the item's format: its selections for Check and
    // Selection items, else pattern (when given), the item's Format or the
    // built-in pattern of its Type.  Never throws; a pattern that does not
    // compile makes the value invalid and is reported once through the
    // pattern error sink (validation.h).
    bool IsValid(const std::string& value, const std::string* pattern = nullptr) const;
    // The built-in regular expression of a Type; empty (accepts everything)
    // for types without one.
    static std::string DefaultPattern(int32_t type);
    // The state of one field: the value and, for Password items, the second
    // entry (null when there is none).  A hidden row is good unless its two
    // Password entries differ.
    EValideState GetValideState(const std::string& value, const std::string* repeated,
                                const std::string* pattern = nullptr, bool hidden = false) const;

    // --- fields, in the order of the bundle attributes

    std::vector<FormSelection> Selections;
    MLString Name;
    std::string Id;
    MLString Help;
    std::string Path;
    std::string Font;
    std::string Prefix;
    int32_t Type = TypeString;
    std::string Default;
    std::string ZuXMLDefault;
    std::string Format;
    MLString FormatHelp;
    int32_t MaxLength = 8192;
    int32_t Lines = 1;
    int32_t Columns = 0;
    bool Sort = true;
    bool Hidden = false;
    bool ReadOnly = false;
    bool Obligatory = false;
    bool Attribute = false;
    bool LTag = false;
    bool Key = false;
    bool VisualKey = false;
    bool Invisible = false;
    bool HideInList = false;
    bool Dynamic = false;
    std::string Image;
    bool WriteAlways = false;
    int32_t Align = AlignLeft;
    std::string Translate;
};

// Conversions shared by the definition readers: a flag is true when its text
// begins with a non-zero decimal number ("1"; not "true"); a number is the
// leading decimal number of its text (blanks and a sign allowed first,
// clamped to 32 bits), 0 when there is none.
bool DefinitionFlag(const std::string& text);
int32_t DefinitionNumber(const std::string& text);
// Leading blanks, a sign and digits of the radix (at most 10), clamped to
// the 32-bit range; what follows the digits is ignored.
int32_t ParseClampedNumber(const std::string& text, int radix);
