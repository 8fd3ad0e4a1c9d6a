// The project document: its tree and lock, the revisions that tell what
// changed, and the path engine that reads, sets and removes the values of
// form items at their places (the record writer, framework/recordwriter.cpp,
// writes whole records through it; the reading of records is in
// zuxmlproject_records.cpp, the path and text conventions in
// zuxmlproject_paths.cpp, loading and saving in zuxmlproject_file.cpp).
#include "framework/zuxmlproject.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/formitem.h"
#include "framework/recordwriter.h"
#include "framework/zuxmlproject_internal.h"

using namespace zuxml;

namespace {

std::atomic<uint64_t> g_lastRevision{0};

uint64_t NewRevision() { return g_lastRevision.fetch_add(1, std::memory_order_relaxed) + 1; }

// Whether the mapped path names the element at `element` or a place inside it.
bool AtOrInside(const std::string& path, const std::string& element)
{
    return path.compare(0, element.size(), element) == 0
        && (path.size() == element.size() || path[element.size()] == '/');
}

}  // namespace

thread_local ZuXMLProject::RecordScope::Element* ZuXMLProject::RecordScope::current = nullptr;

ZuXMLProject::RecordScope::RecordScope(const ZuXMLProject& document, const std::string& mappedPath) : outer(current)
{
    element.document = &document;
    element.path = mappedPath.empty() || mappedPath.front() != '/' ? "/" + mappedPath : mappedPath;
    current = &element;
}

ZuXMLProject::RecordScope::~RecordScope() { current = outer; }

bool ZuXMLProject::InRecord(const std::string& mappedPath) const
{
    const RecordScope::Element* record = RecordScope::Current();
    return record != nullptr && record->document == this && AtOrInside(mappedPath, record->path);
}

bool ZuXMLProject::InRecord(const xmltag* node) const
{
    const RecordScope::Element* record = RecordScope::Current();
    if (record == nullptr || record->document != this)
        return false;
    if (record->node != nullptr) {
        for (const xmltag* n = node; n != nullptr; n = n->GetParent())
            if (n == record->node)
                return true;
    }
    return InRecord(PathOf(node));
}

std::string ZuXMLProject::PathOf(const xmltag* node)
{
    std::string path;
    for (const xmltag* n = node; n != nullptr && n->GetParent() != nullptr; n = n->GetParent())
        path.insert(0, "/" + n->GetName());
    return path;
}

xmltag* ZuXMLProject::Resolve(const std::string& path, bool asAttribute, bool create)
{
    xmltag* root = Root();
    RecordScope::Element* record = RecordScope::Current();
    if (record == nullptr || record->document != this)
        return root->FindOrCreatePath(path, asAttribute, create);
    const size_t n = record->path.size();
    if (path.size() <= n || path[n] != '/' || path.compare(0, n, record->path) != 0)
        return root->FindOrCreatePath(path, asAttribute, create);
    if (record->node == nullptr)
        record->node = root->FindOrCreatePath(record->path, false, create);
    return record->node ? record->node->FindOrCreatePath(path.substr(n), asAttribute, create) : nullptr;
}

// Before the node is removed: the record's element is forgotten when it lies
// in the removed subtree.
void ZuXMLProject::ForgetRecordInside(const xmltag* removed) const
{
    RecordScope::Element* record = RecordScope::Current();
    if (record == nullptr || record->document != this)
        return;
    for (const xmltag* n = record->node; n != nullptr; n = n->GetParent())
        if (n == removed) {
            record->node = nullptr;
            return;
        }
}

// ---------------------------------------------------------------- the document

ZuXMLProject::ZuXMLProject()
    : revision(NewRevision()), wholeRevision(revision), rootPath("/ZUVO/NALO/Settings"), devicePrefix("/D")
{
}

ZuXMLProject::ZuXMLProject(const ZuXMLProject& other) : ZuXMLProject() { *this = other; }

ZuXMLProject& ZuXMLProject::operator=(const ZuXMLProject& other)
{
    if (this == &other)
        return *this;
    // Both locks in one order, whichever side is assigned: a = b and b = a
    // on two threads must not wait for each other.
    const bool ownFirst = std::less<const CritSec*>()(&lock, &other.lock);
    Lock first(ownFirst ? lock : other.lock);
    Lock second(ownFirst ? other.lock : lock);
    xmlistream::operator=(other);
    NoteChange();
    rootPath = other.rootPath;
    devicePrefix = other.devicePrefix;
    flag = other.flag;
    return *this;
}

void ZuXMLProject::TakeOver(ZuXMLProject& other)
{
    if (this == &other)
        return;
    const bool ownFirst = std::less<const CritSec*>()(&lock, &other.lock);
    Lock first(ownFirst ? lock : other.lock);
    Lock second(ownFirst ? other.lock : lock);
    SwapTree(other);
    // A copy would start unread, with the cursor on its root.
    Rewind();
    rootPath = other.rootPath;
    devicePrefix = other.devicePrefix;
    flag = other.flag;
    other.Clear();
}

ZuXMLProject::~ZuXMLProject() = default;

void ZuXMLProject::NoteChange() { revision = wholeRevision = NewRevision(); }

uint64_t ZuXMLProject::GetRevision(const std::string& elementPath) const
{
    Lock guard(lock);
    // An element asked for the first time has no changes noted yet: what
    // it held before is not known, so it starts at a new number.
    auto [watch, added] = watched.try_emplace(elementPath, 0);
    if (added)
        watch->second = NewRevision();
    return std::max(watch->second, wholeRevision);
}

void ZuXMLProject::NoteChangeAt(const std::string& mappedPath)
{
    if (InRecord(mappedPath))
        return;
    revision = NewRevision();
    // The elements that hold the place, lie inside it, or are it.
    for (auto& [element, elementRevision] : watched)
        if (AtOrInside(mappedPath, element) || AtOrInside(element, mappedPath))
            elementRevision = revision;
}

void ZuXMLProject::NoteChangeAt(const xmltag* node)
{
    if (!InRecord(node))
        NoteChangeAt(PathOf(node));
}

void ZuXMLProject::SetText(xmltag* node, const std::string& text)
{
    if (node->text == text)
        return;
    node->text = text;
    NoteChangeAt(node);
}

void ZuXMLProject::Parse(const std::string& text)
{
    Lock guard(lock);
    NoteChange();
    xmlistream::Parse(text);
}

void ZuXMLProject::Read(std::istream& in)
{
    Lock guard(lock);
    NoteChange();
    xmlistream::Read(in);
}

const xmltag* ZuXMLProject::Clear()
{
    Lock guard(lock);
    NoteChange();
    return xmlistream::Clear();
}

void ZuXMLProject::SwapTree(xmlistream& other) noexcept
{
    Lock guard(lock);
    NoteChange();
    if (auto* project = dynamic_cast<ZuXMLProject*>(&other))
        project->NoteChange();
    xmlistream::SwapTree(other);
}

const xmltag* ZuXMLProject::FindOrCreate(const std::string& path, bool asAttribute, bool create)
{
    Lock guard(lock);
    NoteChange();
    return xmlistream::FindOrCreate(path, asAttribute, create);
}

const xmltag* ZuXMLProject::SetValue(const std::string& path, const std::string& value, bool asAttribute, bool create)
{
    Lock guard(lock);
    NoteChange();
    return xmlistream::SetValue(path, value, asAttribute, create);
}

bool ZuXMLProject::InsertCopy(const std::string& path, const xmlistream& source, bool create)
{
    Lock guard(lock);
    NoteChange();
    return xmlistream::InsertCopy(path, source, create);
}

bool ZuXMLProject::Remove(const xmltag* node, bool destroy)
{
    Lock guard(lock);
    NoteChange();
    // The node is one of this document's, which owns its whole tree.
    return xmlistream::Remove(const_cast<xmltag*>(node), destroy);
}

void ZuXMLProject::DecodeEntities(const xmltag* node)
{
    Lock guard(lock);
    NoteChange();
    xmlistream::DecodeEntities(const_cast<xmltag*>(node));
}

int ZuXMLProject::MapDevicePath(std::string& path, bool valueSuffix) const
{
    // Only a whole first step "/D" stands for the settings element: "/Dx"
    // is a step of its own, and a "/D" further on ("/DialRules/D", or a path
    // that was mapped already) is left alone.
    const size_t after = devicePrefix.size();
    if (path.compare(0, after, devicePrefix) != 0 || (after != path.size() && path[after] != '/'))
        return 1;
    std::string mapped = rootPath + path.substr(after);
    if (valueSuffix && !EndsWith(mapped, kContentSuffix))
        mapped += "/_";
    path.swap(mapped);
    return 0;
}

const xmltag* ZuXMLProject::Lookup(const std::string& path) const
{
    const RecordScope::Element* record = RecordScope::Current();
    if (record != nullptr && record->document == this && record->node != nullptr) {
        const size_t n = record->path.size();
        if (path.size() > n && path[n] == '/' && path.compare(0, n, record->path) == 0)
            return static_cast<const xmltag*>(record->node)->FindPath(path.substr(n));
    }
    return Root()->FindPath(path);
}

const xmltag* ZuXMLProject::FindNode(const std::string& mappedPath) const
{
    if (mappedPath.empty())
        return nullptr;
    if (mappedPath.front() != '/')
        return Lookup("/" + mappedPath);
    return Lookup(mappedPath);
}

xmltag* ZuXMLProject::FindNodeForChange(const std::string& mappedPath)
{
    if (mappedPath.empty())
        return nullptr;
    if (mappedPath.front() != '/')
        return Resolve("/" + mappedPath, false, false);
    return Resolve(mappedPath, false, false);
}

const xmltag* ZuXMLProject::KeptNode(const std::string& keepPath) const
{
    // Looked up only where a removal needs it: most values of a record are
    // set, and a lookup from the root per value is a good part of a write.
    return keepPath.empty() ? nullptr : FindNode(keepPath);
}

xmltag* ZuXMLProject::CreateNode(const std::string& mappedPath, bool asAttribute)
{
    if (mappedPath.empty())
        return nullptr;
    if (mappedPath.front() != '/')
        return CreateNode("/" + mappedPath, asAttribute);
    // A record's own writes need not know whether a node was made.
    if (InRecord(mappedPath))
        return Resolve(mappedPath, asAttribute, true);
    if (xmltag* found = Resolve(mappedPath, asAttribute, false))
        return found;
    NoteChangeAt(mappedPath);
    return Resolve(mappedPath, asAttribute, true);
}

bool ZuXMLProject::IsProtected(const xmltag* node) const
{
    if (node == nullptr || node == GetRoot() || node->GetParent() == nullptr)
        return true;
    // The chain of the root path: each step's first element of that name.
    const xmltag* chain = GetRoot();
    size_t from = 0;
    while (from < rootPath.size()) {
        size_t next = rootPath.find('/', from + 1);
        std::string step = rootPath.substr(from + 1, next == std::string::npos ? std::string::npos : next - from - 1);
        chain = chain->FindChild(step);
        if (chain == nullptr)
            return false;
        if (chain == node)
            return true;
        if (next == std::string::npos)
            break;
        from = next;
    }
    return false;
}

void ZuXMLProject::RemoveNodePruned(xmltag* node, bool prune, const xmltag* keep)
{
    if (IsProtected(node) || node == keep)
        return;
    xmltag* parent = node->GetParent();
    ForgetRecordInside(node);
    NoteChangeAt(node);
    xmlistream::Remove(node, true);
    if (!prune)
        return;
    while (parent != nullptr && parent != keep && !IsProtected(parent) && parent->Children().empty()) {
        xmltag* up = parent->GetParent();
        ForgetRecordInside(parent);
        NoteChangeAt(parent);
        xmlistream::Remove(parent, true);
        parent = up;
    }
}

void ZuXMLProject::ReplaceContent(xmltag* element, xmlistream& content, bool move)
{
    std::vector<xmltag*> old;
    for (xmltag* child : element->Children())
        if (child->GetKind() != xmltag_def::KindAttr)
            old.push_back(child);
    bool changed = !old.empty();
    for (xmltag* child : old) {
        ForgetRecordInside(child);
        xmlistream::Remove(child, true);
    }
    // The content's nodes move over whole when the content is a parse of
    // its own (nothing reads in it), as a copy of them would be.
    const std::vector<xmltag*> tops = content.GetRoot()->Children();
    for (xmltag* top : tops) {
        if (top->markup || top->GetName().empty())
            continue;
        if (move)
            content.Remove(top, false);
        element->AddChild(move ? top : new xmltag(*top));
        changed = true;
    }
    if (changed)
        NoteChangeAt(element);
}

const xmltag* ZuXMLProject::FindRecordContainer(const std::string& path) const
{
    const size_t star = path.find('*');
    if (star == std::string::npos)
        return nullptr;
    std::string container = path.substr(0, star);
    if (!container.empty() && container.back() == '/')
        container.pop_back();
    MapDevicePath(container, false);
    return FindNode(container);
}

std::string ZuXMLProject::KeyedElementPath(const std::string& path, const std::string& key) const
{
    size_t star = path.find('*');
    if (star == std::string::npos)
        return std::string();
    std::string element = path.substr(0, star) + key;
    MapDevicePath(element, false);
    return element;
}

std::string ZuXMLProject::GetElementContent(const std::string& nodePath, const FormItem* item, bool* found) const
{
    Lock guard(lock);
    const xmltag* node = FindNode(nodePath);
    if (node == nullptr) {
        if (found)
            *found = false;
        return DeviceDefault(item);
    }
    return ContentText(node);
}

std::string ZuXMLProject::GetItemValue(const std::string& path, const FormItem* item, bool* found) const
{
    if (found)
        *found = true;
    if (path.empty()) {
        if (found)
            *found = false;
        return std::string();
    }
    Lock guard(lock);
    std::vector<std::string> alternatives;
    const std::string mapped = MapItemPath(*this, path, WantsValueSuffix(item), &alternatives);
    if (EndsWith(mapped, kContentSuffix))
        return GetElementContent(WithoutContentSuffix(mapped), item, found);
    const xmltag* node = FindNode(mapped);
    if (node == nullptr) {
        if (found)
            *found = false;
        return DeviceDefault(item);
    }
    if (IsLines(item))
        return LinesOf(node);
    if (alternatives.empty())
        return node->text;
    // Only the item's own part of the shared text; a text that holds no part
    // of this item leaves the item at its device default.
    Alternative own = FindOwnPart(alternatives, node->text);
    if (!own.valid) {
        if (found)
            *found = false;
        return DeviceDefault(item);
    }
    return own.part;
}

std::string ZuXMLProject::GetItemValue(const FormItem* item, bool* found) const
{
    return GetItemValue(item ? item->Path : kNoText, item, found);
}

std::string ZuXMLProject::GetIndexedItemValue(const std::string& path, int& index, std::string& key,
                                              const FormItem* item, bool* found) const
{
    if (found)
        *found = true;
    if (path.empty())
        return std::string();
    size_t star = path.find('*');
    if (star == std::string::npos)
        return GetItemValue(path, item, found);
    Lock guard(lock);
    const xmltag* node = FindRecordContainer(path);
    std::string name = node && index >= 0 ? node->GetChildName(index) : std::string();
    if (name.empty()) {
        index = -1;
        return std::string();
    }
    key = name;
    std::string keyed = path;
    keyed.replace(star, 1, name);
    return GetItemValue(keyed, item, found);
}

std::string ZuXMLProject::GetIndexedItemValue(int& index, std::string& key, const FormItem* item, bool* found) const
{
    return GetIndexedItemValue(item ? item->Path : kNoText, index, key, item, found);
}

void ZuXMLProject::SetItemValueIn(const std::string& path, const std::string& value, const FormItem* item,
                                  const std::string& keepPath, bool storedEmpty)
{
    if (path.empty())
        return;
    Lock guard(lock);
    std::vector<std::string> alternatives;
    const std::string mapped = MapItemPath(*this, path, WantsValueSuffix(item), &alternatives);
    const bool lines = IsLines(item);
    // An empty text the project holds goes back as it stood.
    const bool atDefault = value == DeviceDefault(item) && !WritesAlways(item) && !(storedEmpty && value.empty());
    const bool content = !lines && EndsWith(mapped, kContentSuffix);

    if (!alternatives.empty() && !lines && !content) {
        // A shared text: only this item's part changes.
        xmltag* node = FindNodeForChange(mapped);
        std::string current = node ? node->text : std::string();
        // A value that is none of the item's parts is a stored text the read
        // handed on whole (it held no item's part): a text stored there
        // stays as it stands.
        if (!current.empty() && !atDefault && !value.empty() && !FindOwnPart(alternatives, value).valid)
            return;
        std::string text;
        if (atDefault || value.empty()) {
            text = StripOwnPart(alternatives, current);
        } else {
            text = value;
            MergeCompositeValue(alternatives, current, text);
        }
        if (text.empty() && atDefault) {
            if (node)
                RemoveNodePruned(node, true, KeptNode(keepPath));
            return;
        }
        if (node == nullptr)
            node = CreateNode(mapped, true);
        SetText(node, text);
        return;
    }

    if (atDefault) {
        RemoveItemPlace(path, item, keepPath, true);
        return;
    }
    if (lines || content) {
        const std::string text = lines ? TextToLineElements(value) : value;
        const std::string place = content ? WithoutContentSuffix(mapped) : mapped;
        // Content that reads as the text already (a save of what was read)
        // stays: its parse would only take the place of equal nodes.
        if (const xmltag* element = FindNode(place); element != nullptr && ContentIs(element, kLineEnd, text))
            return;
        xmlistream parsed(text);
        ReplaceContent(CreateNode(place, false), parsed);
        return;
    }
    SetText(CreateNode(mapped, true), value);
}

void ZuXMLProject::SetItemValue(const std::string& path, const std::string& value, const FormItem* item,
                                bool storedEmpty)
{
    SetItemValueIn(path, value, item, std::string(), storedEmpty);
}

void ZuXMLProject::SetItemValue(const FormItem* item, const std::string& value)
{
    if (item)
        SetItemValue(item->Path, value, item);
}

void ZuXMLProject::SetKeyedItemValue(const std::string& path, const std::string& key, const std::string& value,
                                     const FormItem* item, bool storedEmpty)
{
    size_t star = path.find('*');
    if (star == std::string::npos || key.empty())
        return;
    std::string keepPath = KeyedElementPath(path, key);
    if (path.compare(star + 1, std::string::npos, kContentSuffix) == 0) {
        SetElementContent(path.substr(0, star) + key, value);
        return;
    }
    SetItemValueIn(path.substr(0, star) + key + path.substr(star + 1), value, item, keepPath, storedEmpty);
}

void ZuXMLProject::SetKeyedItemValue(const FormItem* item, const std::string& key, const std::string& value)
{
    if (item)
        SetKeyedItemValue(item->Path, key, value, item);
}

void ZuXMLProject::RemoveItemPlace(const std::string& path, const FormItem* item, const std::string& keepPath,
                                   bool ownPartOnly)
{
    if (path.empty())
        return;
    Lock guard(lock);
    std::vector<std::string> alternatives;
    const std::string mapped = MapItemPath(*this, path, WantsValueSuffix(item), &alternatives);
    const bool lines = IsLines(item);
    const bool content = !lines && EndsWith(mapped, kContentSuffix);

    if (lines || content) {
        xmltag* element = FindNodeForChange(content ? WithoutContentSuffix(mapped) : mapped);
        if (element == nullptr)
            return;
        xmlistream none;
        ReplaceContent(element, none);
        if (element->Children().empty())
            RemoveNodePruned(element, true, KeptNode(keepPath));
        return;
    }
    xmltag* node = FindNodeForChange(mapped);
    if (node == nullptr)
        return;
    if (ownPartOnly && !alternatives.empty()) {
        std::string rest = StripOwnPart(alternatives, node->text);
        if (!rest.empty()) {
            SetText(node, rest);
            return;
        }
    }
    RemoveNodePruned(node, true, KeptNode(keepPath));
}

void ZuXMLProject::RemoveElement(const std::string& path, bool prune)
{
    if (path.empty())
        return;
    Lock guard(lock);
    xmltag* node = FindNodeForChange(MapItemPath(*this, path, false));
    if (node)
        RemoveNodePruned(node, prune, nullptr);
}

void ZuXMLProject::RemoveElement(const FormItem* item)
{
    if (item)
        RemoveItemPlace(item->Path, item, std::string(), true);
}

void ZuXMLProject::RemoveKeyedItem(const std::string& path, const std::string& key)
{
    size_t star = path.find('*');
    if (star == std::string::npos || key.empty())
        return;
    std::string keepPath = KeyedElementPath(path, key);
    Lock guard(lock);
    xmltag* node = FindNodeForChange(MapItemPath(*this, path.substr(0, star) + key + path.substr(star + 1), false));
    if (node)
        RemoveNodePruned(node, true, FindNode(keepPath));
}

void ZuXMLProject::RemoveKeyedItem(const FormItem* item, const std::string& key)
{
    size_t star = item ? item->Path.find('*') : std::string::npos;
    if (star == std::string::npos || key.empty())
        return;
    const std::string& path = item->Path;
    RemoveItemPlace(path.substr(0, star) + key + path.substr(star + 1), item, KeyedElementPath(path, key), false);
}

std::string ZuXMLProject::KeyedNodePath(const std::string& path, const std::string& key, bool asAttribute) const
{
    std::string mapped = path;
    MapDevicePath(mapped, !asAttribute);
    size_t star = mapped.find('*');
    if (star != std::string::npos)
        mapped.erase(star);
    mapped += key;
    return mapped;
}

void ZuXMLProject::RemoveKeyedElement(const std::string& path, const std::string& key, bool asAttribute)
{
    if (path.empty() || key.empty())
        return;
    const std::string mapped = KeyedNodePath(path, key, asAttribute);
    Lock guard(lock);
    xmltag* node = FindNodeForChange(mapped);
    if (node)
        RemoveNodePruned(node, false, nullptr);
}

void ZuXMLProject::RemoveRecord(const std::string& keyPath, const std::string& key)
{
    if (keyPath.empty() || key.empty())
        return;
    Lock guard(lock);
    const std::string mapped = KeyedNodePath(keyPath, RecordElementName(keyPath, key), false);
    // The record's own removal, as its write, leaves the revisions as they are.
    RecordScope record(*this, mapped);
    if (xmltag* node = FindNodeForChange(mapped))
        RemoveNodePruned(node, false, nullptr);
}

void ZuXMLProject::RemoveEntity(const Entity& entity, const std::string& prefix)
{
    const FormItem* keyItem = entity.GetKeyItem();
    if (keyItem == nullptr)
        return;
    RemoveRecord(prefix + keyItem->Path, entity.GetKeyProperty().GetValue());
}

xmltag* ZuXMLProject::ResolveBelowRecord(const std::string& below, bool create)
{
    // As a path below the record's element resolves (see Resolve): the
    // element is looked up once, the place from there.
    RecordScope::Element* record = RecordScope::Current();
    if (record->node == nullptr)
        record->node = Root()->FindOrCreatePath(record->path, false, create);
    return record->node ? record->node->FindOrCreatePath(below, true, create) : nullptr;
}

void ZuXMLProject::RemoveBelowRecord(const std::string& below)
{
    if (xmltag* node = ResolveBelowRecord(below, false))
        RemoveNodePruned(node, true, KeptNode(RecordScope::Current()->path));
}

void ZuXMLProject::ClearForeignSharedTexts(const Entity& entity)
{
    // Per shared place: the alternatives of its present items, and whether
    // one of them now holds a part of its own (the user chose it).
    struct Shared {
        std::vector<std::vector<std::string>> alternatives;
        bool partChosen = false;
    };
    std::map<std::string, Shared> shared;
    for (const Property& p : entity) {
        const FormItem* item = p.GetFormItem();
        if (item == nullptr || item->Path.find('(') == std::string::npos || !p.IsPresent())
            continue;
        std::vector<std::string> alternatives;
        std::string path = item->Path;
        SplitPathAlternatives(path, alternatives);
        Shared& place = shared[item->GetPathBase()];
        place.partChosen = place.partChosen || FindOwnPart(alternatives, p.GetValue()).valid;
        place.alternatives.push_back(std::move(alternatives));
    }
    Lock guard(lock);
    for (const auto& [base, place] : shared) {
        if (!place.partChosen)
            continue;  // every item hands the stored text back as read
        const FormItem* item = nullptr;
        for (const Property& p : entity)
            if (p.GetFormItem() && p.GetFormItem()->GetPathBase() == base)
                item = p.GetFormItem();
        xmltag* node = FindNodeForChange(MapItemPath(*this, base, WantsValueSuffix(item)));
        if (node == nullptr || node->text.empty())
            continue;
        bool holdsPart = false;
        for (const std::vector<std::string>& alternatives : place.alternatives)
            holdsPart = holdsPart || FindOwnPart(alternatives, node->text).valid;
        // A text that holds no item's part was read whole into the items:
        // a part chosen now replaces it rather than being joined to it.
        if (!holdsPart)
            SetText(node, std::string());
    }
}

void ZuXMLProject::WriteEntity(const Entity& entity) { RecordWriter::WriteOnce(*this, entity); }
