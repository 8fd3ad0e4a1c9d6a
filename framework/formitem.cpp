/*
 * Fills FormSelection and FormItem objects from the bundle's XML and answers questions about an
 * item once read, such as its window kind, alignment, default and shown text. Each ReadXml checks
 * the element name, moves the cursor in with XmlChild, reads attributes through the small helpers
 * below and moves back with XmlFoot. Attributes are read in dependency order: Id before the texts
 * keyed by it, Type and Format before the format help, selections before Sort. The queries are
 * const and some look texts up in the language table; the one piece of changeable shared state is
 * the atomic default-value hook.
 */
#include "framework/formitem.h"

#include <atomic>
#include <climits>

#include "framework/defreader.h"

namespace {

using defreader::IsElement;
using defreader::ReadOptional;

std::atomic<DefaultValueHookFn> g_defaultValueHook{nullptr};

bool ReadFlag(xmlistream& reader, const char* attr)
{
    std::string text;
    return ReadOptional(reader, attr, text) && DefinitionFlag(text);
}

// The absent value stands in for a missing attribute, not for a bad one: MaxLength="abc" gives 0,
// not 8192.
int32_t ReadNumber(xmlistream& reader, const char* attr, int32_t absent)
{
    std::string text;
    return ReadOptional(reader, attr, text) ? DefinitionNumber(text) : absent;
}

// A language text from the attribute's key; else from the fallback key when
// it is not empty; else empty.
MLString ReadText(xmlistream& reader, const char* attr, const std::string& fallbackKey)
{
    std::string key;
    if (ReadOptional(reader, attr, key))
        return MLString(key);
    if (!fallbackKey.empty())
        return MLString(fallbackKey);
    return MLString();
}

// The text is passed twice because the one-argument constructor would take it for a key of the
// language table.
MLString Literal(const std::string& text) { return MLString(text, text); }

}  // namespace

// ---------------------------------------------------------------- conversions

int32_t ParseClampedNumber(const std::string& text, int radix)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // The upper bound excludes the radix itself, so with radix 8 the text "178" stops at the 8 and
    // gives 15.
    for (; i < text.size() && text[i] >= '0' && text[i] < char('0' + radix); ++i) {
        // Past the limit further digits are skipped, not added, so value stays below 2147483648 *
        // 10 + 10 and cannot overflow 64 bits. The limit is one above INT32_MAX so that 2147483648
        // itself is still held exactly.
        if (value <= int64_t(INT32_MAX) + 1)
            value = value * radix + (text[i] - '0');
    }
    // The sign goes in before clamping: "-2147483648" comes out exactly, while "2147483648" is cut
    // to 2147483647.
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

int32_t DefinitionNumber(const std::string& text) { return ParseClampedNumber(text, 10); }

// Thus "-1" is true, while "0.5", "true" and an empty text are false.
bool DefinitionFlag(const std::string& text) { return DefinitionNumber(text) != 0; }

// ---------------------------------------------------------------- hook

void SetDefaultValueHook(DefaultValueHookFn hook) { g_defaultValueHook.store(hook); }

DefaultValueHookFn GetDefaultValueHook() { return g_defaultValueHook.load(); }

// ---------------------------------------------------------------- FormSelection

void FormSelection::ReadXml(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, "FormSelection"))
        return;
    reader >> XmlChild(&it);
    // Value comes first because it is the fallback for Name. It is cleared so that a missing
    // attribute cannot keep the text of an earlier reading.
    Value.clear();
    ReadOptional(reader, "Value", Value);
    if (!ReadOptional(reader, "Name", Name))
        Name = Value;
    Invisible = ReadFlag(reader, "Invisible");
    reader >> XmlFoot();
}

// ---------------------------------------------------------------- FormItem

namespace {

// The names accepted from the bundle and those written to the exchange file differ for types 0 and
// 6. Rows must stay in the order of FormItem::EType, as both look-ups use the row index as the
// Type.
struct TypeNameEntry {
    const char* read;
    const char* written;
};

// Index = Type.
const TypeNameEntry kTypeNames[] = {
    {"", "String"},
    {"Id", "Id"},
    {"Number", "Number"},
    {"Signed", "Signed"},
    {"Hex", "Hex"},
    {"Oct", "Oct"},
    {"ByteBit", "Byte.Bit"},
    {"Phone", "Phone"},
    {"Email", "Email"},
    {"ExpressEmail", "ExpressEmail"},
    {"IP", "IP"},
    {"Domain", "Domain"},
    {"Check", "Check"},
    {"Selection", "Selection"},
    {"Password", "Password"},
    {"DateTime", "DateTime"},
    {"TimeSpan", "TimeSpan"},
    {"TimeSpanPollRate", "TimeSpanPollRate"},
    {"Buttons", "Buttons"},
    {"Shape", "Shape"},
    {"Text", "Text"},
};
constexpr int32_t kTypeCount = int32_t(sizeof(kTypeNames) / sizeof(kTypeNames[0]));

}  // namespace

int32_t FormItem::TypeFromName(const std::string& name)
{
    // Row 0 is left out because its read name is empty; the fallback below gives TypeString
    // anyway.
    for (int32_t t = 1; t < kTypeCount; ++t) {
        if (name == kTypeNames[t].read)
            return t;
    }
    return TypeString;
}

std::string FormItem::TypeName(int32_t type)
{
    if (type < 1 || type >= kTypeCount)
        return kTypeNames[0].written;
    return kTypeNames[type].written;
}

int FormItem::GetWindowType() const
{
    // The cases are not one number range: Password (14) and the TimeSpan types lie among them but
    // use the edit field and give 0.
    switch (Type) {
    case TypeCheck:
    case TypeSelection:
    case TypeDateTime:
    case TypeButtons:
    case TypeShape:
    case TypeText:
        return Type;
    default:
        return 0;
    }
}

// The upper bound relies on the order of EType: Buttons, Shape and Text come after
// TimeSpanPollRate and so are not listable. HideInList plays no part here.
bool FormItem::IsListable() const { return !Invisible && Type != TypeDateTime && Type <= TypeTimeSpanPollRate; }

int FormItem::GetDefaultAlign() const { return Type >= TypeNumber && Type <= TypeByteBit ? AlignRight : AlignLeft; }

std::string FormItem::GetDefault() const
{
    // The hook is loaded once into a local, so that its removal by another thread cannot fall
    // between the test and the call.
    DefaultValueHookFn hook = GetDefaultValueHook();
    return hook ? hook(Default) : Default;
}

// Without a "(" find gives npos, and substr then returns the whole Path. GetBaseId relies on the
// same with "|".
std::string FormItem::GetPathBase() const { return Path.substr(0, Path.find('(')); }

std::string FormItem::GetBaseId() const { return Id.substr(0, Id.find('|')); }

bool FormItem::IsVariantOf(const std::string& base, const std::string& variant, bool& exact) const
{
    // The "|" belongs to the compared head, so base "Port" matches "Port|Tcp" but neither
    // "Ports|Tcp" nor plain "Port".
    const std::string head = base + "|";
    if (Id.compare(0, head.size(), head) != 0)
        return false;
    exact = Id == head + variant && Dynamic;
    return true;
}

std::string FormItem::GetDisplayText(const std::string& value, bool* translated) const
{
    std::string text = value;
    // The selection's name, not the value, goes into the table key: value "1" named "On" with
    // Translate "State" looks up "State.On". TranslateValue skips this step and would look up
    // "State.1".
    for (const FormSelection& s : Selections) {
        if (s.Value == value) {
            text = s.Name;
            break;
        }
    }
    if (!Translate.empty()) {
        // One look-up, and the table's entry read in place: a list asks
        // this for every cell.
        if (const MLString* entry = MLStringTable::Instance().Find(Translate + "." + text)) {
            if (translated)
                *translated = true;
            return entry->ToString();
        }
    }
    if (translated)
        *translated = false;
    return text;
}

MLString FormItem::TranslateValue(const std::string& value) const
{
    if (!Translate.empty()) {
        if (const MLString* entry = MLStringTable::Instance().Find(Translate + "." + value))
            return *entry;
    }
    return Literal(value);
}

MLString FormItem::DefaultFormatHelp() const
{
    if (!FormatHelp.ToString().empty())
        return FormatHelp;
    // A Format that starts with "^" is not shown to the user as help; the sample of the Type is
    // used instead.
    if (!Format.empty() && Format[0] != '^')
        return Literal(Format);

    // The samples are built once (thread-safe static initialisation) and
    // only read afterwards.  "\\n" is the line-break mark of language texts.
    static const MLString samples[] = {
        MLString(),                                     // String
        Literal("MyItem_1"),                            // Id
        Literal("12345"),                               // Number
        Literal("-12345\\n12345"),                      // Signed
        Literal("1F\\n0a"),                             // Hex
        MLString(),                                     // Oct
        MLString(),                                     // ByteBit
        Literal("+49-172-123456\n+49-172-123456-789"),  // Phone
        Literal("miller@example.com"),                  // Email
        Literal("miller+49-30-123456"),                 // ExpressEmail
        Literal("123.123.123.123"),                     // IP
        Literal("123.123.123.123\\nwww.example.com"),   // Domain
        MLString(),
        MLString(),
        MLString(),
        MLString(),               // Check..DateTime
        Literal("1ms 1s 1m 1h"),  // TimeSpan
        Literal("1s 1m 1h"),      // TimeSpanPollRate
    };
    // The samples are indexed by Type and end at TimeSpanPollRate, so later types (Buttons, Shape,
    // Text) fall through to an empty text. A new row must keep the order of EType.
    constexpr int32_t count = int32_t(sizeof(samples) / sizeof(samples[0]));
    if (Type >= 0 && Type < count)
        return samples[Type];
    return MLString();
}

void FormItem::ReadXml(xmlistream& reader, xmlchild_iterator& it)
{
    if (!IsElement(it, "FormItem"))
        return;
    reader >> XmlChild(&it);

    Key = ReadFlag(reader, "Key");
    Invisible = ReadFlag(reader, "Invisible");
    HideInList = ReadFlag(reader, "HideInList");
    Dynamic = ReadFlag(reader, "Dynamic");
    WriteAlways = ReadFlag(reader, "WriteAlways");
    VisualKey = ReadFlag(reader, "VisualKey");

    Id.clear();
    ReadOptional(reader, "Id", Id);
    // Id must be known by now, since the fallback keys of Name, Help and FormatHelp are built from
    // it. For Id "Port" the Name falls back to "FormItem.Port.Name".
    const bool hasId = !Id.empty();
    Name = ReadText(reader, "Name", hasId ? "FormItem." + Id + ".Name" : std::string());

    Path.clear();
    ReadOptional(reader, "Path", Path);
    Prefix.clear();
    ReadOptional(reader, "Prefix", Prefix);

    std::string text;
    Type = ReadOptional(reader, "Type", text) ? TypeFromName(text) : TypeString;

    Default.clear();
    ReadOptional(reader, "Default", Default);
    ZuXMLDefault.clear();
    ReadOptional(reader, "ZuXMLDefault", ZuXMLDefault);
    Help = ReadText(reader, "Help", hasId ? "FormItem." + Id + ".Help" : std::string());
    Format.clear();
    ReadOptional(reader, "Format", Format);

    std::string helpKey;
    if (ReadOptional(reader, "FormatHelp", helpKey)) {
        FormatHelp = MLString(helpKey);
    } else if (hasId && MLString::IsKnownKey("FormItem." + Id + ".FormatHelp")) {
        FormatHelp = MLString("FormItem." + Id + ".FormatHelp");
    } else {
        // DefaultFormatHelp returns FormatHelp when that has text, so it is emptied first;
        // otherwise a second reading would keep the old help. Type and Format must have been read
        // before this point.
        FormatHelp = MLString();
        FormatHelp = DefaultFormatHelp();
    }

    MaxLength = ReadNumber(reader, "MaxLength", 8192);
    Lines = ReadNumber(reader, "Lines", 1);
    Hidden = ReadFlag(reader, "Hidden");
    ReadOnly = ReadFlag(reader, "ReadOnly");
    Font.clear();
    ReadOptional(reader, "Font", Font);
    Obligatory = ReadFlag(reader, "Obligatory");
    Attribute = ReadFlag(reader, "Attribute");
    LTag = ReadFlag(reader, "LTag");
    Columns = ReadNumber(reader, "Columns", 0);
    Image.clear();
    ReadOptional(reader, "Image", Image);

    // The default from Type stays when the attribute is missing or holds another word than the
    // three below.
    Align = GetDefaultAlign();
    if (ReadOptional(reader, "Align", text)) {
        if (text == "Center")
            Align = AlignCenter;
        else if (text == "Right")
            Align = AlignRight;
        else if (text == "Left")
            Align = AlignLeft;
    }
    Translate.clear();
    ReadOptional(reader, "Translate", Translate);

    Selections.clear();
    // The cursor must stand on this item whenever the loop asks for ChildrenEnd;
    // FormSelection::ReadXml restores it with its XmlFoot.
    for (auto child = reader.ChildrenBegin(); child != reader.ChildrenEnd(); ++child) {
        if (!IsElement(child, "FormSelection"))
            continue;
        FormSelection selection;
        selection.ReadXml(reader, child);
        // Invisible selections are dropped here, so GetDisplayText finds no name for their values
        // and shows the value itself.
        if (!selection.Invisible)
            Selections.push_back(selection);
    }

    // Without the attribute, an item sorts unless it has selections. This must follow the loop,
    // and selections dropped as invisible do not count.
    Sort = ReadOptional(reader, "Sort", text) ? DefinitionFlag(text) : Selections.empty();
    reader >> XmlFoot();
}
