// The project document's conventions of paths and texts: the parts of a
// shared text ("...(Tone*|Pulse*)"), multi-line texts as line elements, an
// element's content as XML text, and the sanitising of element names.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "core/xml.h"
#include "framework/zuxmlproject.h"
#include "framework/zuxmlproject_internal.h"

namespace zuxml {

namespace {

constexpr size_t kMaxLinePiece = 369;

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

}  // namespace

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

// The XML text of the element's child elements, as GetElementContent gives it
// (or with other line ends).
std::string ContentText(const xmltag* element, const std::string& lineEnd)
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
                        std::vector<std::string>* alternatives)
{
    std::string mapped = path;
    std::vector<std::string> ignored;
    SplitPathAlternatives(mapped, alternatives ? *alternatives : ignored);
    doc.MapDevicePath(mapped, valueSuffix);
    return mapped;
}

}  // namespace zuxml

using namespace zuxml;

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

// ---------------------------------------------------------------- element names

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
