/*
 * Converts between XML text and a tree of element values that own their children directly. Parsing
 * copies the reader's tags into the tree recursively, and writing walks the tree in the same
 * order. Lookups scan from the front and stop at the first match. Pointers and references handed
 * out point into the child vectors, so they hold only until such a vector changes.
 */
#include "simulator/element.h"

#include <stdexcept>

#include "core/xml.h"

std::string SimElement::Attr(const std::string& key) const
{
    for (const auto& [k, v] : attributes) {
        if (k == key)
            return v;
    }
    return std::string();
}

// Tells an absent attribute from one stored with an empty value; Attr returns empty text for both.
bool SimElement::HasAttr(const std::string& key) const
{
    for (const auto& a : attributes) {
        if (a.first == key)
            return true;
    }
    return false;
}

SimElement& SimElement::Set(const std::string& key, const std::string& value)
{
    // An existing attribute keeps its position, which matters because operator== compares
    // attributes in order.
    for (auto& a : attributes) {
        if (a.first == key) {
            a.second = value;
            return *this;
        }
    }
    attributes.emplace_back(key, value);
    return *this;
}

const SimElement* SimElement::Child(const std::string& childName) const
{
    for (const auto& c : children) {
        if (c.name == childName)
            return &c;
    }
    return nullptr;
}

SimElement* SimElement::Child(const std::string& childName)
{
    for (auto& c : children) {
        if (c.name == childName)
            return &c;
    }
    return nullptr;
}

SimElement& SimElement::Add(SimElement child)
{
    children.push_back(std::move(child));
    // The next Add to this element may move its children, so use the reference before then.
    return children.back();
}

SimElement& SimElement::AddValue(const std::string& childName, const std::string& value)
{
    SimElement child(childName);
    child.Set("_", value);
    return Add(std::move(child));
}

namespace {

SimElement FromTag(const xmltag& tag)
{
    SimElement e(tag.GetName());
    for (const xmltag* child : tag.Children()) {
        if (child->markup)
            continue;
        if (child->GetKind() == xmltag_def::KindAttr) {
            // Appended without Set's search for an earlier attribute of the same name.
            e.attributes.emplace_back(child->GetName(), child->text);
        } else if (child->GetKind() == xmltag_def::KindElem) {
            e.children.push_back(FromTag(*child));
        }
    }
    return e;
}

void Write(xmlostream& out, const SimElement& e)
{
    out << XmlHead(e.name);
    for (const auto& [k, v] : e.attributes)
        out << XmlAttr(k) << v;
    for (const auto& c : e.children)
        Write(out, c);
    out << XmlFoot();
}

}  // namespace

SimElement ParseSimElement(const std::string& text)
{
    xmlistream doc(text);
    for (const xmltag* child : doc.GetRoot()->Children()) {
        if (!child->markup && child->GetKind() == xmltag_def::KindElem)
            return FromTag(*child);
    }
    throw std::runtime_error("no element");
}

std::string WriteSimElement(const SimElement& element, const std::string& lineEnd, const std::string& indent)
{
    xmlostream out(lineEnd, indent);
    Write(out, element);
    return out.GetText(false);
}
