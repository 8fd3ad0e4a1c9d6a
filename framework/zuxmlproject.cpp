#include "framework/zuxmlproject.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/entity.h"
#include "framework/formdef.h"
#include "framework/formitem.h"

namespace {

const std::string kNoText;
const std::string kContentSuffix = "/$";
const std::string kLineEnd = "\r\n";
const std::string kNewline = "\n";
constexpr size_t kMaxLinePiece = 369;

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string WithoutContentSuffix(const std::string& path)
{
    return path.substr(0, path.size() - kContentSuffix.size());
}

const std::string& DeviceDefault(const FormItem* item) { return item ? item->ZuXMLDefault : kNoText; }

bool WritesAlways(const FormItem* item) { return item && item->WriteAlways; }

bool IsLines(const FormItem* item) { return item && item->LTag; }

// Attribute and line-element items name their place without the value suffix.
bool WantsValueSuffix(const FormItem* item) { return !(item && (item->Attribute || item->LTag)); }

// One alternative of a shared text: "X*" owns the beginning, "*X" the end.
struct Alternative {
    bool valid = false;
    bool suffix = false;
    std::string part;
};

Alternative ParseAlternative(const std::string& text)
{
    Alternative a;
    if (!text.empty() && text.front() == '*') {
        a.valid = true;
        a.suffix = true;
        a.part = text.substr(1);
    } else if (!text.empty() && text.back() == '*') {
        a.valid = true;
        a.part = text.substr(0, text.size() - 1);
    }
    return a;
}

bool Matches(const Alternative& a, const std::string& value)
{
    if (!a.valid || value.size() < a.part.size())
        return false;
    if (a.suffix)
        return value.compare(value.size() - a.part.size(), a.part.size(), a.part) == 0;
    return value.compare(0, a.part.size(), a.part) == 0;
}

// The first alternative that matches the value, or an invalid one.
Alternative FindOwnPart(const std::vector<std::string>& alternatives, const std::string& value)
{
    for (const std::string& text : alternatives) {
        Alternative a = ParseAlternative(text);
        if (Matches(a, value))
            return a;
    }
    return Alternative();
}

// The shared text without the item's own part (unchanged when it has none).
std::string StripOwnPart(const std::vector<std::string>& alternatives, const std::string& value)
{
    Alternative a = FindOwnPart(alternatives, value);
    if (!a.valid)
        return value;
    if (a.suffix)
        return value.substr(0, value.size() - a.part.size());
    return value.substr(a.part.size());
}

// The plain-text lines of the line elements below a node, document order.
std::string LinesOf(const xmltag* node)
{
    std::string text;
    bool first = true;
    bool continued = false;
    for (const xmltag* child : node->Children()) {
        if (child->GetKind() == xmltag_def::KindAttr)
            continue;
        const std::string& name = child->GetName();
        if (name != "E" && name != "L" && name != "S")
            continue;
        if (!first && !continued)
            text += kLineEnd;
        const xmltag* value = child->FindChild("_");
        if (value)
            text += value->text;
        first = false;
        continued = name == "S";
    }
    return text;
}

int32_t DecimalOf(const std::string& text)
{
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    if (text[at] == '+')
        ++at;
    int32_t value = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

}  // namespace

// ---------------------------------------------------------------- path helpers

void SplitPathAlternatives(std::string& path, std::vector<std::string>& alternatives)
{
    size_t open = path.find('(');
    if (open == std::string::npos)
        return;
    size_t close = path.find(')');
    if (close != std::string::npos && open < close) {
        size_t from = open + 1;
        for (;;) {
            size_t bar = path.find('|', from);
            if (bar == std::string::npos || bar > close) {
                alternatives.push_back(path.substr(from, close - from));
                break;
            }
            alternatives.push_back(path.substr(from, bar - from));
            from = bar + 1;
        }
    }
    path.erase(open);
}

int MergeCompositeValue(const std::vector<std::string>& alternatives, std::string& current, std::string& part)
{
    if (part.empty())
        return 0;
    bool lastSuffix = false;
    for (const std::string& text : alternatives) {
        Alternative a = ParseAlternative(text);
        if (!a.valid)
            continue;
        lastSuffix = a.suffix;
        if (!Matches(a, current))
            continue;
        if (a.suffix)
            part = current.substr(0, current.size() - a.part.size()) + part;
        else
            part += current.substr(a.part.size());
        current = a.part;
        return 0;
    }
    if (lastSuffix)
        part = current + part;
    else
        part += current;
    return 0;
}

int ExtractCompositePart(const std::vector<std::string>& alternatives, std::string& value)
{
    Alternative a = FindOwnPart(alternatives, value);
    if (a.valid)
        value = a.part;
    return 0;
}

// The element of the keyed record that WriteEntity is writing on this thread,
// so that the places of its values are looked up from there rather than from
// the root: a book holds hundreds of records with a dozen values each, and a
// walk from the root compares the record's name with its neighbours' names
// at every value.  Set only while WriteEntity holds the document's lock.
struct RecordElement {
    const ZuXMLProject* document = nullptr;
    std::string path;        // mapped, with its leading "/"
    xmltag* node = nullptr;  // null: not looked up yet, or absent
};
thread_local RecordElement* t_record = nullptr;

class RecordScope {
public:
    RecordScope(const ZuXMLProject* document, const std::string& mappedPath) : outer(t_record)
    {
        record.document = document;
        record.path = mappedPath.empty() || mappedPath.front() != '/' ? "/" + mappedPath : mappedPath;
        t_record = &record;
    }
    ~RecordScope() { t_record = outer; }
    RecordScope(const RecordScope&) = delete;
    RecordScope& operator=(const RecordScope&) = delete;

private:
    RecordElement record;
    RecordElement* outer;
};

// The document whose keyed record WriteEntity or RemoveEntity is writing on
// this thread: what those writes change leaves its revision as it is.
thread_local const ZuXMLProject* t_recordWrite = nullptr;

class RecordWriteScope {
public:
    explicit RecordWriteScope(const ZuXMLProject* document) : outer(t_recordWrite) { t_recordWrite = document; }
    ~RecordWriteScope() { t_recordWrite = outer; }
    RecordWriteScope(const RecordWriteScope&) = delete;
    RecordWriteScope& operator=(const RecordWriteScope&) = delete;

private:
    const ZuXMLProject* outer;
};

std::atomic<uint64_t> g_lastRevision{0};

uint64_t NewRevision() { return g_lastRevision.fetch_add(1, std::memory_order_relaxed) + 1; }

xmltag* ZuXMLProject::Resolve(const std::string& path, bool asAttribute, bool create) const
{
    xmltag* root = Root();
    RecordElement* record = t_record;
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
void ForgetRecordInside(const ZuXMLProject* document, const xmltag* removed)
{
    RecordElement* record = t_record;
    if (record == nullptr || record->document != document)
        return;
    for (const xmltag* n = record->node; n != nullptr; n = n->GetParent())
        if (n == removed) {
            record->node = nullptr;
            return;
        }
}

// The XML text of the element's child elements, as GetElementContent gives it
// (or with other line ends).
std::string ContentText(const xmltag* element, const std::string& lineEnd = kLineEnd)
{
    xmlostream out(lineEnd, " ");
    for (const xmltag* child : element->Children())
        if (child->GetKind() != xmltag_def::KindAttr)
            xmlistream::WriteTag(out, child);
    return out.GetText(false);
}

// Whether the element's content text (ContentText with these line ends) is
// the text: it is written only as far as it agrees, never held whole.
bool ContentIs(const xmltag* element, const std::string& lineEnd, std::string_view text)
{
    struct Differs { };
    class Compare : public xmlsink {
    public:
        explicit Compare(std::string_view t) : rest(t) { }
        void Put(std::string_view piece) override
        {
            if (rest.substr(0, piece.size()) != piece)
                throw Differs();
            rest.remove_prefix(piece.size());
        }
        std::string_view rest;  // what the content has yet to match
    };
    Compare compare(text);
    try {
        xmlostream out(lineEnd, " ");
        out.SetSink(&compare, 4096);
        for (const xmltag* child : element->Children())
            if (child->GetKind() != xmltag_def::KindAttr)
                xmlistream::WriteTag(out, child);
        out.Flush();
    } catch (const Differs&) {
        return false;
    }
    return compare.rest.empty();
}

// An item's path with its alternatives stripped (kept in `alternatives` when
// asked for) and its "/D" step mapped.
std::string MapItemPath(const ZuXMLProject& doc, const std::string& path, bool valueSuffix,
                        std::vector<std::string>* alternatives = nullptr)
{
    std::string mapped = path;
    std::vector<std::string> ignored;
    SplitPathAlternatives(mapped, alternatives ? *alternatives : ignored);
    doc.MapDevicePath(mapped, valueSuffix);
    return mapped;
}

// ---------------------------------------------------------------- line elements

bool FindLineCut(const std::string& piece, size_t& cut)
{
    cut = 0;
    size_t position = 0;
    while (position < piece.size()) {
        size_t amp = piece.find('&', position);
        if (amp == std::string::npos) {
            cut = piece.size();
            break;
        }
        cut = amp;
        size_t end = piece.find(';', amp);
        if (end != std::string::npos && piece.compare(amp + 1, 4, "#xae") == 0)
            end = piece.find(';', end + 1);
        if (end == std::string::npos)
            break;
        position = end + 1;
        if (position >= piece.size()) {
            cut = piece.size();
            break;
        }
    }
    return cut > 0;
}

std::string TextToLineElements(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (;;) {
        size_t end = text.find(kLineEnd, from);
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + kLineEnd.size();
    }

    xmlostream out(kLineEnd, " ");
    auto element = [&out](const char* name, const std::string& value) {
        out << XmlHead(name) << XmlAttr("_") << value << XmlFoot();
    };
    for (const std::string& line : lines) {
        // Each plain character escapes to one chunk; cuts fall between chunks.
        std::vector<size_t> chunkEnds;
        std::string escaped;
        for (char c : line) {
            escaped += out.Escape(std::string(1, c));
            chunkEnds.push_back(escaped.size());
        }
        size_t plainFrom = 0;
        size_t escapedFrom = 0;
        size_t chunk = 0;
        while (escaped.size() - escapedFrom > kMaxLinePiece) {
            size_t cut = 0;
            // A reference longer than a whole piece cannot be cut: refuse the
            // text rather than store a part of it.
            if (!FindLineCut(escaped.substr(escapedFrom, kMaxLinePiece), cut))
                throw xmlexception(xmlexception::UnexpectedValue, "line cannot be cut: " + line.substr(0, 40));
            size_t plainTo = plainFrom;
            while (chunk < chunkEnds.size() && chunkEnds[chunk] <= escapedFrom + cut) {
                ++chunk;
                ++plainTo;
            }
            // The leading pieces of a cut line are continued by the next one.
            element("S", line.substr(plainFrom, plainTo - plainFrom));
            escapedFrom = plainTo == 0 ? 0 : chunkEnds[plainTo - 1];
            plainFrom = plainTo;
        }
        element("E", line.substr(plainFrom));
    }
    return out.GetText(false);
}

std::string LineElementsToText(const std::string& xml)
{
    xmlistream doc(xml);
    return LinesOf(doc.GetRoot());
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

void ZuXMLProject::NoteChange()
{
    if (t_recordWrite != this)
        revision = wholeRevision = NewRevision();
}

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
    if (t_recordWrite == this)
        return;
    revision = NewRevision();
    // The elements that hold the place, lie inside it, or are it.
    for (auto& [element, elementRevision] : watched) {
        const std::string& inner = mappedPath.size() > element.size() ? mappedPath : element;
        const std::string& outer = mappedPath.size() > element.size() ? element : mappedPath;
        if (inner.compare(0, outer.size(), outer) == 0 && (inner.size() == outer.size() || inner[outer.size()] == '/'))
            elementRevision = revision;
    }
}

void ZuXMLProject::NoteChangeAt(const xmltag* node)
{
    if (t_recordWrite == this)
        return;
    std::string path;
    for (const xmltag* n = node; n != nullptr && n->GetParent() != nullptr; n = n->GetParent())
        path.insert(0, "/" + n->GetName());
    NoteChangeAt(path);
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

xmltag* ZuXMLProject::Clear()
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

const xmltag* ZuXMLProject::FindNode(const std::string& mappedPath) const
{
    if (mappedPath.empty())
        return nullptr;
    if (mappedPath.front() != '/')
        return Resolve("/" + mappedPath, false, false);
    return Resolve(mappedPath, false, false);
}

xmltag* ZuXMLProject::FindNodeForChange(const std::string& mappedPath)
{
    return const_cast<xmltag*>(FindNode(mappedPath));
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
    if (t_recordWrite == this)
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
    ForgetRecordInside(this, node);
    NoteChangeAt(node);
    xmlistream::Remove(node, true);
    if (!prune)
        return;
    while (parent != nullptr && parent != keep && !IsProtected(parent) && parent->Children().empty()) {
        xmltag* up = parent->GetParent();
        ForgetRecordInside(this, parent);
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
        ForgetRecordInside(this, child);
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
    std::string container = path.substr(0, star);
    if (!container.empty() && container.back() == '/')
        container.pop_back();
    MapDevicePath(container, false);
    Lock guard(lock);
    const xmltag* node = FindNode(container);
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
                                  const std::string& keepPath)
{
    if (path.empty())
        return;
    Lock guard(lock);
    std::vector<std::string> alternatives;
    const std::string mapped = MapItemPath(*this, path, WantsValueSuffix(item), &alternatives);
    const bool lines = IsLines(item);
    const bool atDefault = value == DeviceDefault(item) && !WritesAlways(item);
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

void ZuXMLProject::SetItemValue(const std::string& path, const std::string& value, const FormItem* item)
{
    SetItemValueIn(path, value, item, std::string());
}

void ZuXMLProject::SetItemValue(const FormItem* item, const std::string& value)
{
    if (item)
        SetItemValue(item->Path, value, item);
}

void ZuXMLProject::SetKeyedItemValue(const std::string& path, const std::string& key, const std::string& value,
                                     const FormItem* item)
{
    size_t star = path.find('*');
    if (star == std::string::npos || key.empty())
        return;
    std::string keepPath = KeyedElementPath(path, key);
    if (path.compare(star + 1, std::string::npos, kContentSuffix) == 0) {
        SetElementContent(path.substr(0, star) + key, value);
        return;
    }
    SetItemValueIn(path.substr(0, star) + key + path.substr(star + 1), value, item, keepPath);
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

void ZuXMLProject::RemoveKeyedElement(const std::string& path, const std::string& key, bool asAttribute)
{
    if (path.empty() || key.empty())
        return;
    std::string mapped = path;
    MapDevicePath(mapped, !asAttribute);
    size_t star = mapped.find('*');
    if (star != std::string::npos)
        mapped.erase(star);
    mapped += key;
    Lock guard(lock);
    xmltag* node = FindNodeForChange(mapped);
    if (node)
        RemoveNodePruned(node, false, nullptr);
}

void ZuXMLProject::RemoveEntity(const Entity& entity, const std::string& prefix)
{
    const FormItem* keyItem = entity.GetKeyItem();
    if (keyItem == nullptr)
        return;
    std::string key = entity.GetKeyProperty().GetValue();
    SanitiseName(key);
    Lock guard(lock);
    RecordWriteScope recordWrite(this);
    RemoveKeyedElement(prefix + keyItem->Path, key, false);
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

const ZuXMLProject::WritePlan::Place& ZuXMLProject::PlaceOf(WritePlan& plan, const FormItem* item) const
{
    auto [at, added] = plan.places.try_emplace(item);
    WritePlan::Place& place = at->second;
    if (!added)
        return place;
    const std::string base = item->GetPathBase();
    auto known = std::find(plan.bases.begin(), plan.bases.end(), base);
    place.base = size_t(known - plan.bases.begin());
    if (known == plan.bases.end()) {
        plan.bases.push_back(base);
        plan.byName.push_back(place.base);
        std::sort(plan.byName.begin(), plan.byName.end(),
                  [&](size_t a, size_t b) { return plan.bases[a] < plan.bases[b]; });
        plan.first.push_back(nullptr);
        plan.written.push_back(0);
    }

    // A plain place: a value of its own below a keyed record's element
    // (the key's own "_" among them), found there the same way for every
    // key.  Everything else (shared texts, lines, content, a place below
    // another element, a record without a key) is written the general way.
    const FormItem* keyItem = plan.keyItem;
    if (keyItem == nullptr)
        return place;
    const std::string& path = item->Path;
    const size_t star = path.find('*');
    const size_t keyStar = keyItem->Path.find('*');
    if (keyStar == std::string::npos || IsLines(item) || star == std::string::npos || star != keyStar
        || path.compare(0, star, keyItem->Path, 0, keyStar) != 0 || path.find('(') != std::string::npos
        || path.find('*', star + 1) != std::string::npos || (star + 1 < path.size() && path[star + 1] != '/')
        || path.compare(star + 1, std::string::npos, kContentSuffix) == 0 || star <= devicePrefix.size())
        return place;
    // The prefix decides the mapping alone (it is longer than "/D"), so a
    // sample key shows where the place lies below every record's element.
    const std::string sample = "K";
    const std::string mapped
        = MapItemPath(*this, path.substr(0, star) + sample + path.substr(star + 1), WantsValueSuffix(item));
    std::string record = KeyedElementPath(keyItem->Path, sample);
    if (record.empty() || record.front() != '/')
        record.insert(0, "/");
    const std::string full = mapped.empty() || mapped.front() != '/' ? "/" + mapped : mapped;
    if (EndsWith(full, kContentSuffix) || full.size() <= record.size() + 1
        || full.compare(0, record.size(), record) != 0 || full[record.size()] != '/')
        return place;
    place.below = full.substr(record.size());
    place.plain = true;
    return place;
}

void ZuXMLProject::WriteEntity(const Entity& entity)
{
    WritePlan plan;
    WriteEntity(entity, plan);
}

void ZuXMLProject::WriteEntity(const Entity& entity, WritePlan& plan)
{
    const FormItem* keyItem = entity.GetKeyItem();
    const bool keyed = keyItem != nullptr && keyItem->Path.find('*') != std::string::npos;
    std::string key;
    if (keyed) {
        key = entity.GetKeyProperty().GetValue();
        SanitiseName(key);
        if (key.empty())
            return;  // a record without a key has no element to go to
    }

    if (!keyed)
        ClearForeignSharedTexts(entity);

    Lock guard(lock);
    if (plan.document != this || plan.form != entity.GetFormDef() || plan.keyItem != keyItem
        || plan.rootPath != rootPath || plan.devicePrefix != devicePrefix) {
        plan.places.clear();
        plan.recordPrefixKnown = false;
        plan.bases.clear();
        plan.byName.clear();
        plan.first.clear();
        plan.written.clear();
        plan.document = this;
        plan.form = entity.GetFormDef();
        plan.keyItem = keyItem;
        plan.rootPath = rootPath;
        plan.devicePrefix = devicePrefix;
    }

    // Places shared by several properties (variants of one base, parts of
    // one text) are removed only when none of them is written; the first
    // property of a base stands for it.
    std::fill(plan.first.begin(), plan.first.end(), nullptr);
    std::fill(plan.written.begin(), plan.written.end(), 0);
    for (const Property& p : entity) {
        const FormItem* item = p.GetFormItem();
        if (item == nullptr || item->Path.empty())
            continue;
        const size_t base = PlaceOf(plan, item).base;
        if (plan.first[base] == nullptr)
            plan.first[base] = item;
    }

    // A keyed record's places are looked up from its element, under one hold
    // of the lock for the whole record.
    std::optional<RecordScope> record;
    std::optional<RecordWriteScope> recordWrite;
    if (keyed) {
        record.emplace(this, RecordPath(plan, key));
        recordWrite.emplace(this);
    }

    for (const Property& p : entity) {
        const FormItem* item = p.GetFormItem();
        if (item == nullptr || item->Path.empty())
            continue;
        if (!p.IsPresent() && !item->WriteAlways)
            continue;
        const WritePlan::Place& place = PlaceOf(plan, item);
        plan.written[place.base] = 1;
        if (!keyed) {
            SetItemValue(item->Path, p.GetValue(), item);
            continue;
        }
        if (item == keyItem && p.GetValue() == key) {
            // The element's name carries the key; a key entered earlier in
            // another spelling must not linger.  A value there that spells
            // no form of the key belongs to another item (as the caller id
            // of an incoming call trigger does) and stays where it is.
            if (place.plain) {
                if (const xmltag* there = ResolveBelowRecord(place.below, false);
                    there && SanitisesTo(there->text, key))
                    RemoveBelowRecord(place.below);
                continue;
            }
            size_t star = item->Path.find('*');
            const std::string path = item->Path.substr(0, star) + key + item->Path.substr(star + 1);
            bool found = false;
            const std::string there = GetItemValue(path, item, &found);
            if (found && SanitisesTo(there, key))
                RemoveItemPlace(path, item, KeyedElementPath(item->Path, key), false);
            continue;
        }
        if (item->VisualKey && item != keyItem && p.GetValue() == entity.GetKeyProperty().GetValue()) {
            // A record read without a name shows its key as its name; where
            // the project still holds no name, that one is the program's and
            // the place stays as it is (reading gives the same name again).
            std::string named = item->Path;
            if (size_t star = named.find('*'); star != std::string::npos)
                named.replace(star, 1, key);
            if (GetItemValue(named, item).empty())
                continue;
        }
        if (place.plain) {
            if (p.GetValue() == DeviceDefault(item) && !WritesAlways(item))
                RemoveBelowRecord(place.below);
            else
                SetText(ResolveBelowRecord(place.below, true), p.GetValue());
            continue;
        }
        SetKeyedItemValue(item->Path, key, p.GetValue(), item);
    }

    for (size_t base : plan.byName) {
        const FormItem* item = plan.first[base];
        if (item == nullptr || plan.written[base])
            continue;
        if (!keyed)
            RemoveItemPlace(item->Path, item, std::string(), false);
        else if (const WritePlan::Place& place = PlaceOf(plan, item); place.plain)
            RemoveBelowRecord(place.below);
        else
            RemoveKeyedItem(item, key);
    }

    if (keyed && t_record->node == nullptr) {
        // The record stays in the project even when all its values are at
        // their device defaults.
        CreateNode(t_record->path, false);
    }
}

std::string ZuXMLProject::RecordPath(WritePlan& plan, const std::string& key) const
{
    // Past "/D" the key takes no part in the mapping: the mapped prefix
    // is worked out once.
    const std::string& path = plan.keyItem->Path;
    const size_t star = path.find('*');
    if (star <= devicePrefix.size())
        return KeyedElementPath(path, key);
    if (!plan.recordPrefixKnown) {
        plan.recordPrefix = path.substr(0, star);
        MapDevicePath(plan.recordPrefix, false);
        plan.recordPrefixKnown = true;
    }
    return plan.recordPrefix + key;
}

xmltag* ZuXMLProject::ResolveBelowRecord(const std::string& below, bool create)
{
    // As a path below the record's element resolves (see Resolve): the
    // element is looked up once, the place from there.
    RecordElement* record = t_record;
    if (record->node == nullptr)
        record->node = Root()->FindOrCreatePath(record->path, false, create);
    return record->node ? record->node->FindOrCreatePath(below, true, create) : nullptr;
}

void ZuXMLProject::RemoveBelowRecord(const std::string& below)
{
    if (xmltag* node = ResolveBelowRecord(below, false))
        RemoveNodePruned(node, true, KeptNode(t_record->path));
}

namespace {

// The book element of a book form, mapped: the path before the "*" of the
// Key item, else of the first item that has one. false without such an item.
bool BookContainer(const ZuXMLProject& project, const FormDef* form, std::string& container, bool& hasBookElement)
{
    if (form == nullptr)
        return false;
    const FormItem* anchor = form->GetKeyItem();
    if (anchor == nullptr || anchor->Path.find('*') == std::string::npos) {
        anchor = nullptr;
        for (const FormItem& item : *form)
            if (item.Path.find('*') != std::string::npos) {
                anchor = &item;
                break;
            }
    }
    if (anchor == nullptr)
        return false;
    container = anchor->Path.substr(0, anchor->Path.find('*'));
    hasBookElement = !container.empty();
    if (!container.empty() && container.back() == '/')
        container.pop_back();
    project.MapDevicePath(container, false);
    return true;
}

}  // namespace

Entity* ZuXMLProject::ReadBookEntity(const FormDef* form, int index) const
{
    if (form == nullptr || index < 0)
        return nullptr;
    std::string container;
    bool hasBookElement = false;
    if (!BookContainer(*this, form, container, hasBookElement))
        return nullptr;
    std::string key;
    {
        Lock guard(lock);
        const xmltag* book = FindNode(container);
        key = book ? book->GetChildName(index) : std::string();
    }
    return ReadBookEntity(form, key);
}

std::vector<std::string> ZuXMLProject::BookEntityKeys(const FormDef* form) const
{
    std::vector<std::string> keys;
    std::string container;
    bool hasBookElement = false;
    if (!BookContainer(*this, form, container, hasBookElement))
        return keys;
    Lock guard(lock);
    const xmltag* book = FindNode(container);
    if (book == nullptr)
        return keys;
    // As GetChildName counts: by name, attributes skipped.
    for (const auto& [childName, child] : book->ChildrenByName()) {
        if (child->GetKind() == xmltag_def::KindAttr)
            continue;
        if (childName.empty())
            break;
        keys.push_back(childName);
    }
    return keys;
}

Entity* ZuXMLProject::ReadBookEntity(const FormDef* form, const std::string& key, bool* asWritten) const
{
    std::string container;
    bool hasBookElement = false;
    if (key.empty() || !BookContainer(*this, form, container, hasBookElement))
        return nullptr;

    // What WriteEntity would change of the record as it stands (see there):
    // a place it removes or creates, a spelling it replaces.
    bool same = true;
    const auto notes = [&same](const FormItem& item, bool found, const std::string& value) {
        if ((found && item.LTag) || item.Path.find('(') != std::string::npos) {
            same = false;
            return;
        }
        if (!item.Prefix.empty()) {
            // Read without its prefix, written with it: kept only when it
            // holds the prefix once.
            const std::string& prefix = item.Prefix;
            const bool once = value.compare(0, prefix.size(), prefix) == 0
                && value.compare(prefix.size(), prefix.size(), prefix) != 0;
            if (found ? !once : !item.Dynamic)
                same = false;
        }
        if (found ? value == item.ZuXMLDefault && !item.WriteAlways : item.WriteAlways)
            same = false;
    };

    auto entity = std::make_unique<Entity>(form);
    for (const FormItem& item : *form) {
        if (item.Path.empty())
            continue;  // no place in the project: the item keeps its Default
        std::string path = item.Path;
        size_t star = path.find('*');
        if (star != std::string::npos)
            path.replace(star, 1, key);
        bool found = true;
        std::string value = GetItemValue(path, &item, &found);
        if (item.Key) {
            // A place that holds the key as the element's name spells it
            // goes at a write.
            if (found && value == key)
                same = false;
            // The element's name is the key; a value at the key's place is
            // its original spelling only when it sanitises to that name (a
            // value that does not belongs to another item, as the caller id
            // of an incoming call trigger does).
            if (value.empty() || !SanitisesTo(value, key))
                value = key;
            found = true;
        } else if (asWritten) {
            notes(item, found, value);
        }
        if (found || !item.Dynamic)
            entity->SetValue(item.Id, value);
        else
            entity->SetPresent(item.Id, false, false);
    }

    if (hasBookElement) {
        Lock guard(lock);
        const xmltag* hidden = FindNode(container + "/" + key + "/hidden");
        if (hidden)
            entity->SetHidden(DecimalOf(hidden->text));
    }
    if (entity->GetDisplayName().empty())
        entity->SetVisualKey(entity->GetKeyProperty().GetValue());
    if (asWritten)
        *asWritten = same;
    return entity.release();
}

Entity* ZuXMLProject::ReadFormEntity(const FormDef* form) const
{
    if (form == nullptr)
        return nullptr;
    auto entity = std::make_unique<Entity>(form);
    // Shared texts: whether any item found its part in the text of a base.
    std::map<std::string, bool> partFound;
    for (const FormItem& item : *form) {
        if (item.Path.empty())
            continue;
        bool found = true;
        std::string value = GetItemValue(item.Path, &item, &found);
        if (item.Path.find('(') != std::string::npos)
            partFound[item.GetPathBase()] |= found;
        // A missing place holds the device default; an optional item is absent.
        if (found || !item.Dynamic)
            entity->SetValue(item.Id, value);
        else
            entity->SetPresent(item.Id, false, false);
    }
    // A shared text that holds no part of any of its items is no text the
    // program wrote: each of them gets it whole, for its form to show as
    // invalid, and writing it back keeps it as it stands.
    for (const auto& [base, found] : partFound) {
        if (found)
            continue;
        for (const FormItem& item : *form) {
            if (item.Path.find('(') == std::string::npos || item.GetPathBase() != base)
                continue;
            bool stored = false;
            const std::string whole = GetItemValue(base, &item, &stored);
            if (stored && !whole.empty())
                entity->SetValue(item.Id, whole);
        }
    }
    return entity.release();
}

void ZuXMLProject::ReadKeyedItem(const std::string& base, Entity& entity, const std::string& id) const
{
    const FormDef* form = entity.GetFormDef();
    const FormItem* item = form ? form->FindItem(id) : nullptr;
    if (item == nullptr)
        return;
    std::string path = base + "/" + entity.GetKeyProperty().GetValue() + "/" + item->Path;
    entity.SetValue(id, GetItemValue(path, item));
}

void ZuXMLProject::WriteKeyedItem(const std::string& base, const Entity& entity, const std::string& id)
{
    auto it = entity.FindProperty(id);
    if (it == entity.end() || !it->IsPresent() || it->GetFormItem() == nullptr)
        return;
    const FormItem* item = it->GetFormItem();
    std::string path = base + "/" + entity.GetKeyProperty().GetValue() + "/" + item->Path;
    if (it->GetValue() != item->ZuXMLDefault)
        SetItemValue(path, it->GetValue(), item);
    else
        RemoveItemPlace(path, item, std::string(), true);
}

void ZuXMLProject::ListChildNames(const std::string& path, std::vector<std::string>& names) const
{
    std::string mapped = path;
    MapDevicePath(mapped, false);
    Lock guard(lock);
    const xmltag* node = FindNode(mapped);
    if (node == nullptr)
        return;
    // Attributes are children too, and so are comments; only elements are
    // entries of a section.
    for (const xmltag* child : node->Children())
        if (child->GetKind() == xmltag_def::KindElem && !child->markup)
            names.push_back(child->GetName());
}

void ZuXMLProject::SetElementContent(const std::string& path, const std::string& xml)
{
    std::string mapped = path;
    MapDevicePath(mapped, false);
    {
        // Content that reads as the text already stays (see SetItemValueIn),
        // whichever line ends the text was written with.
        const size_t lineBreak = xml.find('\n');
        const std::string& lineEnd
            = lineBreak == std::string::npos || (lineBreak > 0 && xml[lineBreak - 1] == '\r') ? kLineEnd : kNewline;
        Lock guard(lock);
        if (const xmltag* element = FindNode(mapped); element != nullptr && ContentIs(element, lineEnd, xml))
            return;
    }
    xmlistream parsed(xml);
    Lock guard(lock);
    xmltag* element = CreateNode(mapped, false);
    if (element)
        ReplaceContent(element, parsed, true);
}

bool ZuXMLProject::CopyElementContent(const std::string& path, xmlistream& target) const
{
    std::string mapped = path;
    MapDevicePath(mapped, false);
    Lock guard(lock);
    const xmltag* node = FindNode(mapped);
    if (node)
        for (const xmltag* child : node->Children())
            target.GetRoot()->AddChild(new xmltag(*child));
    return true;
}

std::string ZuXMLProject::GetSettingsValue(const std::string& path)
{
    Lock guard(lock);
    const xmltag* node = FindNode(rootPath + path);
    std::string value = node ? node->text : std::string();
    Rewind();
    return value;
}

namespace {

bool KeptInName(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
        || c == '.';
}

}  // namespace

void ZuXMLProject::SanitiseName(std::string& name)
{
    for (char& c : name)
        if (!KeptInName(c))
            c = '_';
}

bool ZuXMLProject::SanitisesTo(std::string_view text, std::string_view name)
{
    if (text.size() != name.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (name[i] != (KeptInName(text[i]) ? text[i] : '_'))
            return false;
    return true;
}
