/*
 * Converts between a variable's one-line format text and the separate items it is edited through.
 * ComposeFormatText hands the text built from the items to its caller, ParseFormatText splits the
 * stored "VariableFormat" back into items, and FormatEditorPresences tells which items apply to
 * the current type. The state is all in the Entity; nothing is kept between calls. Composing and
 * parsing must agree on the order of the parts, and the patterns bar input that would make the
 * text split in another place than it was joined.
 */
#include "modules/process/variableformat.h"

#include "framework/entity.h"

// "%{2}" stands for two percent signs: the bundle's placeholders are
// written between "%%" and its patterns must not hold that pair.
const char* const kFormatPrefixPattern = "^(?!.*(?:;|%{2}|%U%|%$)).*$";
// With a unit the prefix is followed by "%U%", so it may not end in "%U" either: "a%U" would give
// "a%U%U%", which splits after "a" and leaves "U%" as the suffix.
const char* const kFormatPrefixWithUnitPattern = "^(?!.*(?:;|%{2}|%U%|%$|%U$)).*$";
const char* const kFormatSuffixPattern = "^(?!.*(?:;|%{2}|%U%)).*$";
// The suffix after a unit may not begin with "%": "%U%" and "%x" join to "%U%%x", where the parser
// finds "%%" first and takes "%U" for the prefix.
const char* const kFormatSuffixWithUnitPattern = "^(?!%)(?!.*(?:;|%{2}|%U%)).*$";
// The first comma separates the two compare texts, so this one may hold none, while the second
// may: "?a,b,c" gives "a" and "b,c".
const char* const kFormatCompareTruePattern = "^[^,;]*$";
const char* const kFormatCompareFalsePattern = "^[^;]*$";
const char* const kDefaultDecimalSeparator = ",";

namespace {

const char* const kTypeBit = "VariableFmtType|Bit";
const char* const kTypeInt = "VariableFmtType|Int";

// The value of an item, empty when the item is absent or unknown.
std::string ValueOf(const Entity& variable, const char* id)
{
    auto it = variable.FindProperty(id);
    return it == variable.end() ? std::string() : it->GetValue();
}

// Looks at the first character alone; a missing or empty simple type counts as signed.
bool IsUnsigned(const Entity& variable) { return ValueOf(variable, "VariableSimpleType").rfind('U', 0) == 0; }

bool IsDigit(char c, char lowest) { return c >= lowest && c <= '9'; }

}  // namespace

// The bit item wins when both are present. A true result can still come with an empty type; on
// false, type is left as it was.
bool PresentFormatType(const Entity& variable, std::string& type)
{
    for (const char* id : {kTypeBit, kTypeInt}) {
        auto it = variable.FindProperty(id);
        if (it != variable.end() && it->IsPresent()) {
            type = it->GetValue();
            return true;
        }
    }
    return false;
}

bool FormatUnitChosen(const Entity& variable) { return ValueOf(variable, "VariableFmtUnit") == "U"; }

// Leaves text unchanged and returns false when no type item is present. For example type "F", sign
// "+", padding "0", width "8", precision "2" and suffix " m" give "F+08,2;%% m".
bool ComposeFormatText(const Entity& variable, std::string& text)
{
    std::string type;
    if (!PresentFormatType(variable, type))
        return false;
    const std::string unitPart = FormatUnitChosen(variable) ? "%U%" : "%%";
    std::string tail = ";";
    tail += ValueOf(variable, "VariableFmtPrefix");
    tail += unitPart;
    tail += ValueOf(variable, "VariableFmtSuffix");
    if (type == "F" || type == "G") {
        // A separator is written even when none was chosen: without it, precision "2" with no
        // width would become "F2" and be read back as width 2.
        std::string decimal = ValueOf(variable, "VariableFmtDecimal");
        if (decimal.empty())
            decimal = std::string(kDefaultDecimalSeparator);
        text = type + ValueOf(variable, IsUnsigned(variable) ? "VariableFmtCast" : "VariableFmtSign")
            + ValueOf(variable, "VariableFmtPadding") + ValueOf(variable, "VariableFmtWidth") + decimal
            + ValueOf(variable, "VariableFmtPrecision") + ValueOf(variable, "VariableFmtThousand");
        if (type == "F")
            text += ValueOf(variable, "VariableFmtRadix");
        text += tail;
    } else if (type == "S") {
        // The string type writes "%%" even when a unit is chosen.
        text = "S";
        text += ValueOf(variable, "VariableFmtStringBytes");
        text += ";";
        text += ValueOf(variable, "VariableFmtPrefix");
        text += "%%";
        text += ValueOf(variable, "VariableFmtSuffix");
    } else if (type == "?") {
        text = "?";
        text += ValueOf(variable, "VariableFmtCompareTrue");
        text += ",";
        text += ValueOf(variable, "VariableFmtCompareFalse");
    } else if (type == "*") {
        text = "(not implemented)";
    } else if (type.empty()) {
        // Without a type just the unit mark survives; prefix and suffix are not written.
        text = FormatUnitChosen(variable) ? ";%U%" : "";
    } else {
        text = type;
    }
    return true;
}

// Items whose part is missing from the text are not written here, so they keep what they held
// before the call.
void ParseFormatText(Entity& variable)
{
    std::string text = ValueOf(variable, "VariableFormat");
    const bool bit = variable.GetProperty("VariableBit").GetBool();

    const size_t semicolon = text.find(';');
    if (semicolon != std::string::npos) {
        // The marks are looked for after the ";": a composed text has none
        // before it, and a stored one that does is not cut backwards.
        const size_t percents = text.find("%%", semicolon);
        const size_t unit = text.find("%U%", semicolon);
        // "%%" takes precedence over "%U%", wherever the two stand after the semicolon.
        if (percents != std::string::npos) {
            variable.SetValue("VariableFmtPrefix", text.substr(semicolon + 1, percents - semicolon - 1));
            variable.SetValue("VariableFmtSuffix", text.substr(percents + 2));
        } else if (unit != std::string::npos) {
            variable.SetValue("VariableFmtUnit", "U");
            variable.SetValue("VariableFmtPrefix", text.substr(semicolon + 1, unit - semicolon - 1));
            variable.SetValue("VariableFmtSuffix", text.substr(unit + 3));
        } else {
            // With neither mark, everything after the semicolon becomes the suffix.
            variable.SetValue("VariableFmtSuffix", text.substr(semicolon + 1));
        }
        // The rest must see the type part alone; otherwise "S20;%%" would put the tail into the
        // string bytes.
        text.erase(semicolon);
    }
    if (text.empty())
        return;

    const char first = text[0];
    const std::string type(1, first);
    variable.SetValue(bit ? kTypeBit : kTypeInt, type);
    // The other type item has to go, since PresentFormatType would prefer a bit item left present.
    variable.SetPresent(bit ? kTypeInt : kTypeBit, false, false);

    if (first == '?') {
        const size_t comma = text.find(',');
        if (comma != std::string::npos) {
            variable.SetValue("VariableFmtCompareTrue", text.substr(1, comma - 1));
            variable.SetValue("VariableFmtCompareFalse", text.substr(comma + 1));
        }
    } else if (first == 'F' || first == 'G') {
        std::string rest = text.substr(1);
        // Moves the next count characters from the front of rest into the item, so each step below
        // sees what the earlier ones left. "F+08,2" yields "+", "0", "8", "," and "2" in turn.
        auto take = [&](const char* id, size_t count) {
            variable.SetValue(id, rest.substr(0, count));
            rest.erase(0, count);
        };
        if (!rest.empty() && rest[0] == '+')
            take("VariableFmtSign", 1);
        else if (!rest.empty() && rest[0] == '-')
            take("VariableFmtCast", 1);
        // A leading zero is padding, which is why the width below starts at "1": "08" means
        // padding "0" and width "8". Width and precision are one digit each.
        if (!rest.empty() && rest[0] == '0')
            take("VariableFmtPadding", 1);
        if (!rest.empty() && IsDigit(rest[0], '1'))
            take("VariableFmtWidth", 1);
        if (!rest.empty() && (rest[0] == ',' || rest[0] == '.'))
            take("VariableFmtDecimal", 1);
        if (!rest.empty() && IsDigit(rest[0], '0'))
            take("VariableFmtPrecision", 1);
        // "T" counts only together with its separator, and both characters are stored.
        if (rest.size() >= 2 && rest[0] == 'T' && (rest[1] == '\'' || rest[1] == ',' || rest[1] == '.'))
            take("VariableFmtThousand", 2);
        if (rest.size() >= 2 && (rest[0] == 'R' || rest[0] == 'r'))
            take("VariableFmtRadix", rest.size());
    } else if (first == 'S') {
        if (text.size() >= 2)
            variable.SetValue("VariableFmtStringBytes", text.substr(1));
    }
}

// Without plc every entry is false. The same holds when no type is present, as type then stays
// empty.
std::vector<FormatEditorPresence> FormatEditorPresences(const Entity& variable, bool plc)
{
    std::string type;
    PresentFormatType(variable, type);
    const bool f = type == "F";
    const bool g = type == "G";
    const bool s = type == "S";
    const bool q = type == "?";
    const bool star = type == "*";
    const std::string caseType = ValueOf(variable, "VariableFmtCaseDefaultType");
    // For "*" the default type decides which further editors appear, so the number and string
    // editors serve it too.
    const bool cs = star && caseType == "S";
    const bool cc = star && caseType == "C";
    const bool cf = star && caseType == "F";
    const bool cg = star && caseType == "G";
    const bool isUnsigned = IsUnsigned(variable);
    const bool number = f || g || cf || cg;
    // Padding needs a width to fill, so its editor appears only for a number type whose width is
    // above 0.
    const bool width = number && variable.GetProperty("VariableFmtWidth").GetInt() > 0;

    return {
        {"VariableFmtCaseList", plc && star},
        {"VariableFmtCaseDefaultType", plc && star},
        {"VariableFmtCaseDefaultString", plc && star},
        {"VariableFmtPrefix", plc && (f || g || s)},
        {"VariableFmtSuffix", plc && (f || g || s)},
        {"VariableFmtStringBytes", plc && (s || cs)},
        {"VariableFmtCaseDefaultString", plc && cc},
        {"VariableFmtCompareTrue", plc && q},
        {"VariableFmtCompareFalse", plc && q},
        {"VariableFmtSign", plc && !isUnsigned && number},
        {"VariableFmtCast", plc && isUnsigned && number},
        {"VariableFmtRadix", plc && (f || cf)},
        {"VariableFmtWidth", plc && number},
        {"VariableFmtPadding", plc && width},
        {"VariableFmtPrecision", plc && number},
        {"VariableFmtDecimal", plc && number},
        {"VariableFmtThousand", plc && number},
    };
}
