/*
 * Holds the variable types, the variables made from them and the stored process variables that
 * still wait for a type, and moves variables between these books and the project's XML. New types
 * arrive through TakeVariableTypes, which swaps the old ones out, makes permanent and waiting
 * process variables, binds the variables to their types again and returns the devices to choose
 * from. Station variables are read from XML elements; what the form does not cover is kept in
 * m_keptParts by variable key and written back. After a load, variables stay unbound or pending
 * until the types are applied.
 */
#include "modules/process/variablebooks.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "core/xml.h"
#include "framework/entity.h"
#include "framework/zuxmlproject.h"
#include "modules/process/variableformat.h"

namespace {

// Indexes one auto-create type may give at most: a definition with a range
// beyond this is broken, and its variables would not fit any device.
constexpr int64_t kMaxAutoCreateIndexes = 1024;

// The first entry also has a second role: ReadDeviceVariables makes it present when a stored
// access text names none of the five.
const char* const kAccessVariants[]
    = {"VariableAccess|R", "VariableAccess|RW", "VariableAccess|RA", "VariableAccess|RWA", "VariableAccess|RWL"};

// The integer of the leading decimal digits (an optional sign first); 0
// when there are none. Digits beyond the 64-bit range are not read.
int64_t LeadingNumber(const std::string& text)
{
    size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    uint64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = uint64_t(text[at] - '0');
        // Tested before the multiplication, so that value * 10 + digit never wraps. For
        // "18446744073709551616" the last digit is dropped and 1844674407370955161 stands.
        if (value > (UINT64_MAX - digit) / 10)
            break;
        value = value * 10 + digit;
    }
    // The sign is applied in unsigned arithmetic, so that "-9223372036854775808" is reached
    // without a signed overflow.
    return negative ? int64_t(0 - value) : int64_t(value);
}

const std::string& ValueOf(const Entity& entity, const char* id) { return entity.GetProperty(id).GetValue(); }

bool Contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// Whether a project path can be written as an attribute name.
bool IsAttributeName(const std::string& name)
{
    // An item with an empty path has no attribute to go to, so WriteStationVariables passes it
    // over.
    if (name.empty())
        return false;
    const char first = name[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_'))
        return false;
    for (char c : name) {
        // A slash fails here, so a path such as "a/b" is not written as an attribute.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

// Copies the value and presence of one item from another variable.
void CopyItem(Entity& target, const Entity& source, const char* id)
{
    // An item that the source's form lacks leaves the target's own value in place.
    auto from = source.FindProperty(id);
    if (from == source.end())
        return;
    // Absence is copied too: otherwise the name that CreateFromType made up would stay on a
    // variable whose stored entry has none.
    if (from->IsPresent())
        target.SetValue(id, from->GetValue());
    else
        target.SetPresent(id, false, false);
}

void ApplyAccessPresence(Entity& variable, const AccessPresence& presence)
{
    // The loop pairs these flags with kAccessVariants by position, so both lists must keep the
    // same order, and a further variant needs an entry in each and a higher loop bound.
    const bool flags[] = {presence.r, presence.rw, presence.ra, presence.rwa, presence.rwl};
    for (size_t i = 0; i < 5; ++i)
        variable.SetPresent(kAccessVariants[i], flags[i], false);
}

// The byte and the bit of an index ("12.3"; an index without a point has
// bit 0).
std::pair<int64_t, int64_t> IndexParts(const std::string& index)
{
    const size_t point = index.find('.');
    // LeadingNumber stops at the point, so "12.3" gives 12 here and 3 below. As a pair of numbers
    // "2.10" sorts after "2.9", which a comparison of the texts would not do.
    const int64_t byte = LeadingNumber(index);
    const int64_t bit = point == std::string::npos ? 0 : LeadingNumber(index.substr(point + 1));
    return {byte, bit};
}

}  // namespace

// Looks for the letters wherever they stand in the text. With needR false a missing R is taken as
// given, so "W" yields rw; with needR true it yields nothing. "RWAL" yields both rwa and rwl, and
// "RL" yields none.
AccessPresence AccessVariantsOf(const std::string& access, bool needR)
{
    const bool r = !needR || Contains(access, 'R');
    const bool w = Contains(access, 'W');
    const bool a = Contains(access, 'A');
    const bool l = Contains(access, 'L');
    AccessPresence p;
    p.r = r && !w && !a && !l;
    p.rw = r && w && !a && !l;
    p.ra = r && a && !w;
    p.rwa = r && w && a;
    p.rwl = r && w && l;
    return p;
}

VariableBooks::VariableBooks()
    : m_variables("VariableBook", "Variable_"), m_types("VariableTypeBook", "Type_"), m_pending()
{
}

VariableBooks::~VariableBooks() = default;

// Has to run once the variable form is loaded and before ReadProcessVariables, which builds its
// entries on the form of m_pending. Without a variable form it changes nothing.
void VariableBooks::AdoptVariableForm()
{
    if (m_variables.GetFormDef())
        m_pending.SetFormDef(*m_variables.GetFormDef());
}

bool VariableBooks::HasPlcTypes() const
{
    for (const auto& [key, type] : m_types)
        if (ValueOf(*type, "VariableTypeClass") == "PLC")
            return true;
    return false;
}

// ---------------------------------------------------------------- types

VariableBooks::DeviceChoices VariableBooks::TakeVariableTypes(std::unique_ptr<Book> types)
{
    // A null book leaves the types as they are; the variables and the device choices are still
    // brought up to date below.
    if (types) {
        // Types are replaced by key prefix: those stored under the prefix of the incoming book go
        // as a whole, even when the new book has no successor for them, and types under other
        // prefixes stay. An empty prefix would match every key.
        const std::string& prefix = types->GetKeyPrefix();
        std::vector<std::string> earlier;
        for (const auto& [key, type] : m_types)
            if (StartsWith(key, prefix))
                earlier.push_back(key);
        // The keys are collected first, because removing inside the loop above would change the
        // book while it is being walked.
        for (const std::string& key : earlier)
            m_types.RemoveKey(key);
        // The types are never written to the project: a removal kept for a
        // write that never comes would keep every replaced type alive.
        m_types.DropRemovals();

        // The types are taken over (the book goes with this call), bound to
        // the book's form at once.
        const FormDef* form = m_types.GetFormDef();
        // The two forms are compared once for the whole book, and the answer serves each entity
        // moved below.
        const bool alike = Entity::ItemsAlike(types->GetFormDef(), form);
        std::vector<std::unique_ptr<Entity>> copies;
        for (const auto& [key, type] : *types) {
            // From here on *type is moved from, so its values have to be read through copy.
            auto copy = std::make_unique<Entity>(std::move(*type), form, alike);
            // Unsigned, so that no range of the definitions overflows.
            const uint64_t span = uint64_t(LeadingNumber(ValueOf(*copy, "VariableTypeLastValue")))
                - uint64_t(LeadingNumber(ValueOf(*copy, "VariableTypeFirstValue")));
            // A range of exactly two neighbouring values counts as a bit: 0 to 1 has a span of 1
            // and sets the flag, 0 to 255 has a span of 255 and does not. RebuildVariables later
            // picks the bit or the integer format by this flag.
            copy->SetIntValue("VariableTypeBit", span == 1 ? 1 : 0);
            copies.push_back(std::move(copy));
        }
        m_types.AddEntities(std::move(copies));
    }
    // The variables are made before the rebuild, so that the new ones receive their device type,
    // format presence and access variants in the same pass as the old ones.
    AutoCreatePermanentVariables();
    RebuildVariables();
    return CollectDeviceChoices();
}

VariableBooks::DeviceChoices VariableBooks::CollectDeviceChoices()
{
    DeviceChoices choices;
    for (const auto& [key, type] : m_types) {
        const std::string& device = ValueOf(*type, "VariableTypeDevice");
        const std::string name = DeviceName(device);
        choices.all[device] = name;
        if (ValueOf(*type, "VariableTypeClass") == "PLC") {
            choices.plc[device] = name;
            choices.defaultDevice = device;
        }
    }
    // defaultDevice holds the last PLC device met, which is a valid default only when it is the
    // single one. Several types of one device share one entry in plc, so they do not clear it.
    if (choices.plc.size() > 1)
        choices.defaultDevice.clear();
    m_defaultDevice = choices.defaultDevice;
    return choices;
}

// Builds the wanted permanent variables in a scratch book and then settles it against m_variables:
// a permanent variable with an equal counterpart stays and the new copy is dropped, one without a
// counterpart is removed, and what is left in the scratch book is added. Existing entities thus
// survive when their types come in again with the same values.
void VariableBooks::AutoCreatePermanentVariables()
{
    Book created("unnamed", "VarPerm_");
    if (m_variables.GetFormDef())
        created.SetFormDef(*m_variables.GetFormDef());
    std::map<std::string, int64_t> counters;
    std::vector<std::unique_ptr<Entity>> made;  // in the order they are made

    for (const auto& [typeKey, type] : m_types) {
        if (type->GetProperty("VariableTypeAutoCreate").GetBool()) {
            const std::string& device = ValueOf(*type, "VariableTypeDevice");
            const int64_t first = LeadingNumber(ValueOf(*type, "VariableTypeFirstIndex"));
            // The range is cut to 1024 indexes: first 0 and last 5000 give 0 to 1023. A last index
            // below the first makes no variable, while a type without index texts reads as 0 to 0
            // and makes one.
            const int64_t last
                = std::min(LeadingNumber(ValueOf(*type, "VariableTypeLastIndex")), first + kMaxAutoCreateIndexes - 1);
            for (int64_t index = first; index <= last; ++index) {
                // The counter runs on across the types of a device, so that their keys do not
                // collide: two types with the indexes 0 to 1 on device "A" give "A_0" to "A_3".
                const std::string key = device + "_" + std::to_string(counters[device]++);
                made.push_back(CreateFromType(key, true, *type, int(index)));
            }
        } else if (ValueOf(*type, "VariableTypeType") == "P") {
            // A waiting entry becomes a variable under its stored key. The type supplies the
            // general values, then the three stored items replace what CreateFromType put there.
            for (const auto& [entryKey, entry] : m_pending) {
                auto variable = CreateFromType(entryKey, false, *type, -1);
                CopyItem(*variable, *entry, "VariableProcess");
                CopyItem(*variable, *entry, "VariableName");
                CopyItem(*variable, *entry, "VariableSystem");
                made.push_back(std::move(variable));
            }
            // Cleared inside the loop, so that a second type "P" does not make the same variables
            // again.
            m_pending.Clear();
        }
    }

    created.AddEntities(std::move(made));

    std::vector<std::string> gone;
    for (const auto& [key, variable] : m_variables) {
        if (!variable->GetProperty("VariablePermanent").GetBool())
            continue;
        const Entity& permanent = *variable;
        auto same = std::find_if(created.begin(), created.end(),
                                 [&](const auto& entry) { return entry.second->SameValues(permanent, false); });
        // The counterpart is taken out once it has matched, so it answers for one variable only:
        // two equal permanent variables need two equal new ones to stay.
        if (same != created.end())
            created.RemoveEntity(same);
        else
            gone.push_back(key);
    }
    // The outdated variables go before the new ones are added, because both may use the same key:
    // numbers such as the 0 in "A_0" are handed out afresh on each run.
    for (const std::string& key : gone)
        m_variables.RemoveKey(key);

    const FormDef* form = m_variables.GetFormDef();
    const bool alike = Entity::ItemsAlike(created.GetFormDef(), form);
    std::vector<std::unique_ptr<Entity>> kept;
    for (auto& [key, variable] : created)
        kept.push_back(std::make_unique<Entity>(std::move(*variable), form, alike));
    m_variables.AddEntities(std::move(kept));
}

// Makes a variable without adding it to a book; the caller does that. An index of 0 or more is
// used as given, while -1 asks for the first number that is still free.
std::unique_ptr<Entity> VariableBooks::CreateFromType(const std::string& key, bool permanent, const Entity& type,
                                                      int index) const
{
    const std::string& name = ValueOf(type, "VariableTypeName");
    const std::string& typeType = ValueOf(type, "VariableTypeType");
    const std::string& subType = ValueOf(type, "VariableTypeSubType");
    const std::string& path = ValueOf(type, "VariableTypePath");
    const std::string& access = ValueOf(type, "VariableTypeAccess");
    const std::string& typeClass = ValueOf(type, "VariableTypeClass");
    const bool indexed = ValueOf(type, "VariableTypeFirstIndex") != ValueOf(type, "VariableTypeLastIndex");
    const std::string deviceName = DeviceName(ValueOf(type, "VariableTypeDevice"));

    // The name shown to the user carries the translated type name where the form knows the item.
    // VariableTypeIdentifier keeps the untranslated one, since that is what the type lookup
    // compares.
    std::string shownType = name;
    if (const FormDef* typeForm = m_types.GetFormDef())
        if (const FormItem* item = typeForm->FindItem("VariableTypeName"))
            shownType = item->TranslateValue(name).ToString();

    // Numbers below 10 get a leading zero: device "D" and type "T" give "D-T07" for 7 and "D-T12"
    // for 12.
    auto numbered = [&](int n) { return deviceName + "-" + shownType + (n < 10 ? "0" : "") + std::to_string(n); };
    if (index < 0) {
        index = 0;
        if (indexed) {
            // The names are gathered once, so that each number tried costs a lookup and not a pass
            // over the book. With 00 and 01 taken the result is 2; a gap left by a removed
            // variable is filled first.
            std::set<std::string> names;
            for (const auto& [variableKey, variable] : m_variables)
                names.insert(ValueOf(*variable, "VariableName"));
            while (names.count(numbered(index)))
                ++index;
        }
    }

    std::string variableName;
    if (name == "DEVICE" || name == "System")
        variableName = deviceName + "-" + subType;
    else if (indexed)
        variableName = numbered(index);
    else
        variableName = deviceName + "-" + shownType;

    // An IO variable is addressed by type and index: path "a", type "b" and index 3 give "a/b/P3".
    // In the last case the path ends in the variable's key, and that last part is what
    // StationVariableName takes as the element's name.
    std::string variablePath;
    if (typeClass == "IO")
        variablePath = path + "/" + typeType + "/P" + std::to_string(index);
    else if (name == "DEVICE")
        variablePath = path + "/" + subType;
    else if (name == "System" || name == "Service")
        variablePath = path;
    else
        variablePath = path + "/" + key;

    auto variable = std::make_unique<Entity>(key, m_variables.GetFormDef());
    variable->SetValue("VariableName", variableName);
    variable->SetValue("VariableGroup", ValueOf(type, "VariableTypeGroup"));
    variable->SetValue("VariablePath", variablePath);
    // This is the key of one type entity and goes stale when the types are replaced. The
    // identifier, sub-type and device set below are what lets the variable find a matching type
    // again.
    variable->SetValue("VariableType", type.GetKeyProperty().GetValue());
    variable->SetValue("VariableTypeIdentifier", name);
    variable->SetValue("VariableSubType", subType);
    variable->SetValue("VariableDevice", ValueOf(type, "VariableTypeDevice"));
    variable->SetValue("VariableIndexType", ValueOf(type, "VariableTypeIndexType"));
    variable->SetValue("VariableExp", ValueOf(type, "VariableTypeExp"));
    if (typeClass == "PROC")
        variable->SetPresent("VariableIndex", false, false);
    else
        variable->SetIntValue("VariableIndex", index);
    variable->SetValue("VariableFirstValue", ValueOf(type, "VariableTypeFirstValue"));
    variable->SetValue("VariableLastValue", ValueOf(type, "VariableTypeLastValue"));
    variable->SetValue("VariableBit", ValueOf(type, "VariableTypeBit"));
    // The five variants hold the same text; their presence alone tells which of them counts, and
    // it is settled at the end.
    for (const char* id : kAccessVariants)
        variable->SetValue(id, access);
    variable->SetValue("VariablePermanent", permanent ? "1" : "0");
    variable->SetValue("VariableClass", typeClass);
    // With needR false a type whose access lacks the R still gets a variant at this point.
    // RebuildVariables decides again with needR true.
    ApplyAccessPresence(*variable, AccessVariantsOf(access, false));
    return variable;
}

// Returns null when no type fits. The pointer leads into m_types, so it must not be held across
// TakeVariableTypes, which may remove the type. RebuildVariables applies the same rule through its
// own table; a change to the matching has to be made in both places.
const Entity* VariableBooks::FindTypeOf(const Entity& variable) const
{
    const std::string& identifier = ValueOf(variable, "VariableTypeIdentifier");
    const std::string& subType = ValueOf(variable, "VariableSubType");
    const std::string& device = ValueOf(variable, "VariableDevice");
    auto matches = [&](const Entity& type) {
        return ValueOf(type, "VariableTypeName") == identifier && ValueOf(type, "VariableTypeSubType") == subType
            && ValueOf(type, "VariableTypeDevice") == device;
    };
    // The type the variable was made from, while it still matches: two
    // types of one device may share name and sub-type.
    const Entity* own = m_types.FindEntity(ValueOf(variable, "VariableType"));
    if (own && matches(*own))
        return own;
    for (const auto& [key, type] : m_types)
        if (matches(*type))
            return type;
    return nullptr;
}

void VariableBooks::RebuildVariables()
{
    // The first type (in key order) of each name, sub-type and device: the
    // one FindTypeOf falls back to, found once instead of per variable.
    std::map<std::tuple<std::string, std::string, std::string>, const Entity*> firstOfKind;
    // emplace does not overwrite an entry, which is what keeps the first type of each kind.
    for (const auto& [typeKey, type] : m_types)
        firstOfKind.emplace(std::make_tuple(ValueOf(*type, "VariableTypeName"), ValueOf(*type, "VariableTypeSubType"),
                                            ValueOf(*type, "VariableTypeDevice")),
                            type);
    auto typeOf = [&](const Entity& variable) -> const Entity* {
        const std::string& identifier = ValueOf(variable, "VariableTypeIdentifier");
        const std::string& subType = ValueOf(variable, "VariableSubType");
        const std::string& device = ValueOf(variable, "VariableDevice");
        const Entity* own = m_types.FindEntity(ValueOf(variable, "VariableType"));
        if (own && ValueOf(*own, "VariableTypeName") == identifier && ValueOf(*own, "VariableTypeSubType") == subType
            && ValueOf(*own, "VariableTypeDevice") == device)
            return own;
        auto first = firstOfKind.find(std::make_tuple(identifier, subType, device));
        return first == firstOfKind.end() ? nullptr : first->second;
    };
    // Copies into each variable what its type governs and leaves name, path and index alone.
    // Running it again with the same types is harmless to the binding, as a variable's own type is
    // preferred while it matches.
    for (auto& [key, variable] : m_variables) {
        const Entity* type = typeOf(*variable);
        if (type == nullptr) {
            // The variable stays in the book without a type. Its identifier, sub-type and device
            // are untouched, so a later run binds it again when a matching type has returned.
            variable->SetValue("VariableType", "");
            continue;
        }
        // An empty device type accepts the type found, and its device type is then recorded below.
        // From then on a type with another device type is refused, even when name, sub-type and
        // device agree; the old one is accepted again if it comes back.
        const std::string& deviceType = ValueOf(*variable, "VariableDeviceType");
        if (!deviceType.empty() && deviceType != ValueOf(*type, "VariableTypeDeviceType")) {
            // The station's CPU changed: the variable keeps its device (and
            // its place in the project) and stays without a type, which
            // marks it invalid until the user chooses one.
            variable->SetValue("VariableType", "");
            continue;
        }
        variable->SetValue("VariableDeviceType", ValueOf(*type, "VariableTypeDeviceType"));
        variable->SetValue("VariableType", type->GetKeyProperty().GetValue());
        variable->SetValue("VariableExp", ValueOf(*type, "VariableTypeExp"));
        variable->SetValue("VariableIndexType", ValueOf(*type, "VariableTypeIndexType"));
        variable->SetValue("VariableGroup", ValueOf(*type, "VariableTypeGroup"));
        variable->SetValue("VariableFirstValue", ValueOf(*type, "VariableTypeFirstValue"));
        variable->SetValue("VariableLastValue", ValueOf(*type, "VariableTypeLastValue"));
        variable->SetValue("VariableClass", ValueOf(*type, "VariableTypeClass"));
        variable->SetIntValue("VariableBit", type->GetProperty("VariableTypeBit").GetInt());
        if (variable->GetProperty("VariableSystem").GetBool())
            variable->SetHidden(2);
        // Whatever this call does to the format items, the presence settings below come after it
        // and have the last word.
        ParseFormatText(*variable);

        const bool plc = ValueOf(*type, "VariableTypeClass") == "PLC";
        const bool bit = type->GetProperty("VariableTypeBit").GetBool();
        // The format items are present for PLC variables only, and exactly one of the two format
        // types is: a type with the range 0 to 1 shows the bit variant, one with 0 to 255 the
        // integer variant.
        variable->SetPresent("VariableFmtType|Bit", plc && bit, false);
        variable->SetPresent("VariableFmtType|Int", plc && !bit, false);
        variable->SetPresent("VariableFmtUnit", plc, false);
        variable->SetPresent("VariableFormat", plc, false);
        variable->SetPresent("VariableDescription", plc, false);
        ApplyAccessPresence(*variable, AccessVariantsOf(ValueOf(*type, "VariableTypeAccess"), true));
    }
}

// ---------------------------------------------------------------- station variables

void VariableBooks::ReadDeviceVariables(const std::string& deviceKey, const std::string& basePath,
                                        const xmltag* station)
{
    // A null station element means that nothing is stored for the station.
    if (station == nullptr)
        return;
    for (const xmltag* child : station->Children()) {
        if (child->GetKind() != xmltag_def::KindElem || child->markup)
            continue;
        auto variable = std::make_unique<Entity>(child->GetName(), m_variables.GetFormDef());
        std::string access;
        bool hasAccess = false;
        std::set<std::string> paths;
        for (Property& property : *variable) {
            const FormItem* item = property.GetFormItem();
            // Collects the attribute names that the form covers, whether or not the element has
            // them; an attribute outside this set is kept further down.
            paths.insert(item->Path);
            const xmltag* attribute = item->Path.empty() ? nullptr : child->FindChild(item->Path);
            const bool found = attribute && attribute->GetKind() == xmltag_def::KindAttr;
            if (item->GetBaseId() == "VariableAccess") {
                // The variants share one attribute: the value names the one.
                if (found) {
                    access = attribute->text;
                    hasAccess = true;
                }
                continue;
            }
            // An item without an attribute is marked absent, so that a missing value can be told
            // from a stored one. The key instead falls back to the element's name.
            if (found)
                property.SetValue(attribute->text);
            else if (item->Key)
                property.SetValue(child->GetName());
            else
                property.SetPresent(false);
        }
        bool named = false;
        for (const char* id : kAccessVariants) {
            // sizeof counts the terminating zero, hence the - 1: "VariableAccess|RW" leaves "RW"
            // to compare with the stored text.
            const bool own = hasAccess && std::string(id).substr(sizeof("VariableAccess|") - 1) == access;
            if (hasAccess)
                variable->SetValue(id, access);
            variable->SetPresent(id, own, false);
            named = named || own;
        }
        // A value that names no variant is kept all the same.
        if (hasAccess && !named)
            variable->SetPresent(kAccessVariants[0], true, false);

        // Set after the attributes were read, so that the station's key wins over a device the
        // element may name.
        variable->SetValue("VariableDevice", deviceKey);
        // A placeholder until RebuildVariables puts the key of a matching type or an empty text in
        // its place.
        variable->SetValue("VariableType", "?");
        // The element's name is the variable's name on the device: its
        // process path ends in it, and it is written back under it. The
        // key is that name while no other variable has it; a name that
        // other stations use too is keyed by its whole path, which names
        // bus, station and variable, and the same variable stored twice
        // in one station keeps both copies, the second keyed by its path
        // and a count ("#2", "#3", ...). None of these is a key the book
        // gives out ("Variable_" and a number): those are the process
        // variables' and the user's, which alarms and event states name.
        const std::string path = basePath + "/" + child->GetName();
        variable->SetValue("VariablePath", path);
        if (m_variables.Find(child->GetName()) != m_variables.end()) {
            std::string key = path;
            for (int n = 2; m_variables.Find(key) != m_variables.end(); ++n)
                key = path + "#" + std::to_string(n);
            variable->GetKeyProperty().SetValue(key);
        }
        KeptParts kept;
        // Attributes keep the order in which they were read. Child elements are copied, because
        // the station's tree belongs to the caller.
        for (const xmltag* part : child->Children()) {
            if (part->GetKind() == xmltag_def::KindAttr && !paths.count(part->GetName()))
                kept.attributes.emplace_back(part->GetName(), part->text);
            else if (part->GetKind() == xmltag_def::KindElem && !part->markup)
                kept.children.push_back(std::make_unique<xmltag>(*part));
        }
        // The key is copied out first, as the variable is handed over to the book on the next
        // line.
        const std::string key = variable->GetKeyProperty().GetValue();
        // An empty result means that the book did not take the variable, so no parts may be kept
        // for it either.
        if (m_variables.AddEntity(variable.release()).empty())
            continue;
        // Parts left under this key by an earlier variable have to go, also when the new one has
        // none; the emplace below would not replace them.
        m_keptParts.erase(key);
        if (kept.attributes.empty() && kept.children.empty())
            continue;
        // Device and path are remembered as a check on the key: WriteStationVariables returns the
        // parts only to a variable that still agrees in both, not to another one that has come to
        // use the same key.
        kept.device = deviceKey;
        kept.path = path;
        m_keptParts.emplace(key, std::move(kept));
    }
}

// Identifiers compare as texts and indexes as numbers, so index 9 comes before 10. Variables alike
// in both count as equal, and the stable sort of the writer leaves them in book order.
bool VariableBooks::CompareStationVariables(const Entity& first, const Entity& second)
{
    const std::string& a = ValueOf(first, "VariableTypeIdentifier");
    const std::string& b = ValueOf(second, "VariableTypeIdentifier");
    if (a != b)
        return a < b;
    return IndexParts(ValueOf(first, "VariableIndex")) < IndexParts(ValueOf(second, "VariableIndex"));
}

// An XML name may not start with a digit, a point or a hyphen, so anything but a letter or an
// underscore in front gets a "_" before it. An empty name becomes "_".
std::string VariableBooks::StationElementName(const std::string& id)
{
    std::string name = id;
    ZuXMLProject::SanitiseName(name);
    const char first = name.empty() ? '0' : name[0];
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_')
        return name;
    std::string prefixed = "_";
    prefixed += name;
    return prefixed;
}

// Takes the part after the last slash: "a/b/x" gives "x". A duplicate keyed "a/b/x#2" has the same
// path and is therefore written as "x" again. The key serves when the path has no slash or ends in
// one.
std::string VariableBooks::StationVariableName(const Entity& variable)
{
    const std::string& path = ValueOf(variable, "VariablePath");
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash + 1 < path.size())
        return path.substr(slash + 1);
    return variable.GetKeyProperty().GetValue();
}

// Sorts the variables by device in one pass, which spares a walk through the whole book for each
// station written. The lists point into m_variables, so an index is good only until the book
// changes.
VariableBooks::StationIndex VariableBooks::IndexStationVariables() const
{
    StationIndex index;
    for (const auto& [key, variable] : m_variables)
        if (ValueOf(*variable, "VariablePermanent") != "1")
            index[ValueOf(*variable, "VariableDevice")].push_back(variable);
    return index;
}

// For a single station; with a StationIndex at hand the overload below writes the same elements.
void VariableBooks::WriteDeviceVariables(const std::string& deviceKey, xmlostream& out) const
{
    std::vector<const Entity*> station;
    for (const auto& [key, variable] : m_variables)
        if (ValueOf(*variable, "VariableDevice") == deviceKey && ValueOf(*variable, "VariablePermanent") != "1")
            station.push_back(variable);
    WriteStationVariables(std::move(station), out);
}

void VariableBooks::WriteDeviceVariables(const std::string& deviceKey, xmlostream& out, const StationIndex& index) const
{
    auto station = index.find(deviceKey);
    if (station != index.end())
        WriteStationVariables(station->second, out);
}

// Takes the list by value, because it sorts it and the caller's index must stay as it is.
void VariableBooks::WriteStationVariables(std::vector<const Entity*> station, xmlostream& out) const
{
    std::stable_sort(station.begin(), station.end(),
                     [](const Entity* a, const Entity* b) { return CompareStationVariables(*a, *b); });

    for (const Entity* variable : station) {
        out << XmlHead(StationElementName(StationVariableName(*variable)));
        // The attribute names already written. The access variants share one path, and XML forbids
        // the same attribute twice in an element.
        std::set<std::string> written;
        for (const Property& property : *variable) {
            const FormItem* item = property.GetFormItem();
            if (!item || !IsAttributeName(item->Path) || !property.IsPresent())
                continue;
            // The default is tested first, so an item at its default does not claim the name, and
            // a later item with the same path can still write it.
            if (property.GetValue() == item->ZuXMLDefault || !written.insert(item->Path).second)
                continue;
            out << XmlAttr(item->Path) << property.GetValue();
        }
        auto kept = m_keptParts.find(variable->GetKeyProperty().GetValue());
        if (kept != m_keptParts.end() && kept->second.device == ValueOf(*variable, "VariableDevice")
            && kept->second.path == ValueOf(*variable, "VariablePath")) {
            // A value written by a form item takes precedence over a kept attribute of the same
            // name.
            for (const auto& [name, value] : kept->second.attributes)
                if (written.insert(name).second)
                    out << XmlAttr(name) << value;
            // Child elements come after the last attribute, since attributes can stand only in the
            // start tag.
            for (const auto& part : kept->second.children)
                xmlistream::WriteTag(out, part.get());
        }
        out << XmlFoot();
    }
}

// ---------------------------------------------------------------- process variables

void VariableBooks::ReadProcessVariables(const ZuXMLProject& project)
{
    // Entries of an earlier read that no type has taken up yet must not mix with those of this
    // project.
    m_pending.Clear();
    std::vector<std::string> names;
    project.ListChildNames(m_processVarsPath, names);
    for (const std::string& name : names) {
        // These entries are no variables yet: they carry three stored items, and the rest comes
        // from the "P" type in AutoCreatePermanentVariables.
        auto entry = std::make_unique<Entity>(name, m_pending.GetFormDef());
        for (const char* id : {"VariableProcess", "VariableName", "VariableSystem"})
            project.ReadKeyedItem(m_processVarsPath, *entry, id);
        m_pending.AddEntity(entry.release());
    }
}

void VariableBooks::WriteProcessVariables(ZuXMLProject& project)
{
    // The removals are written first, so that they cannot take out an entry written below.
    m_variables.WriteRemovals(project, m_processVarsPath + "/*");
    for (const auto& [key, variable] : m_variables) {
        // The identifier is the type's name, while the type itself is sought by VariableTypeType.
        // Variables are thus written and counted here only if their type has "P" in both.
        if (ValueOf(*variable, "VariableTypeIdentifier") != "P")
            continue;
        for (const char* id : {"VariableProcess", "VariableName", "VariableSystem"})
            project.WriteKeyedItem(m_processVarsPath, *variable, id);
    }
}

int VariableBooks::CountProcessVariables() const
{
    int count = 0;
    for (const auto& [key, variable] : m_variables)
        if (ValueOf(*variable, "VariableTypeIdentifier") == "P")
            ++count;
    return count;
}

// Can be negative, because AddProcessVariable adds beyond the limit too: a limit of 10 with 12
// variables gives -2.
int VariableBooks::FreeProcessVariables() const { return m_maxProcessVars - CountProcessVariables(); }

int VariableBooks::CountSystemVariables() const
{
    int count = 0;
    for (const auto& [key, variable] : m_variables)
        if (ValueOf(*variable, "VariableSystem") == "1" && ValueOf(*variable, "VariablePermanent") != "1")
            ++count;
    return count;
}

VariableBooks::AddOutcome VariableBooks::AddProcessVariable(const std::string& key, const std::string& value)
{
    // The old variable goes before the new one is made, so that CreateFromType finds its number
    // free again. It is gone as well when no process type is found.
    m_variables.RemoveKey(key);
    auto type = m_types.FindByValue("VariableTypeType", "P");
    if (type == m_types.end())
        return AddOutcome::NoProcessType;
    auto variable = CreateFromType(key, false, *type->second, -1);
    variable->SetValue("VariableProcess", value);
    variable->SetValue("VariableSystem", "1");
    variable->SetHidden(2);
    // The new variable is a system variable that is not permanent.
    const bool over = CountSystemVariables() + 1 > m_maxProcessVars;
    // Made anew (as an alarm's edit rebuilds its derived variable), it stays
    // where it stands in the project.
    if (!m_variables.AddEntity(variable.release()).empty())
        m_variables.TakeBackRemoval(key);
    return over ? AddOutcome::AddedOverLimit : AddOutcome::Added;
}

// Returns how many variables went. Permanent ones stay, as they follow the types and are removed
// by AutoCreatePermanentVariables.
int VariableBooks::RemoveDeviceVariables(const std::string& deviceKey)
{
    std::vector<std::string> gone;
    for (const auto& [key, variable] : m_variables)
        if (ValueOf(*variable, "VariableDevice") == deviceKey && ValueOf(*variable, "VariablePermanent") != "1")
            gone.push_back(key);
    for (const std::string& key : gone) {
        m_variables.RemoveKey(key);
        m_keptParts.erase(key);
    }
    return int(gone.size());
}

// Some removals, such as those in AutoCreatePermanentVariables and AddProcessVariable, leave
// m_keptParts alone; this drops the parts whose variable no longer exists.
void VariableBooks::ForgetKeptPartsOfGoneVariables()
{
    // The loop header does not advance, because erase already returns the entry that follows.
    for (auto kept = m_keptParts.begin(); kept != m_keptParts.end();)
        kept = m_variables.FindEntity(kept->first) ? std::next(kept) : m_keptParts.erase(kept);
}

bool VariableBooks::RemoveVariable(const std::string& key)
{
    auto it = m_variables.Find(key);
    if (it == m_variables.end())
        return false;
    m_variables.RemoveEntity(it);
    // Without this a later variable under the same key could find the parts of the removed one.
    m_keptParts.erase(key);
    return true;
}
