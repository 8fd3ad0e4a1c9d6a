// Helpers shared by the XML tests.
#pragma once

#include <string>

#include "core/xml.h"

// A compact dump of a node's children in document order:
//   element name(children) "text"; @attr="value"; ?pi(...); !comment; ~placeholder
inline std::string XmlDump(const xmltag* node)
{
    std::string r;
    bool first = true;
    for (const xmltag* c : node->Children()) {
        if (!first)
            r += ' ';
        first = false;
        if (c->GetKind() == xmltag_def::KindAttr) {
            r += "@" + c->GetName() + "=\"" + c->text + "\"";
            continue;
        }
        if (c->markup)
            r += c->GetName().empty() ? "!" : "?";
        if (c->GetKind() == xmltag_def::KindPlaceholder)
            r += "~";
        r += c->GetName();
        if (!c->Children().empty())
            r += "(" + XmlDump(c) + ")";
        if (!c->text.empty())
            r += "\"" + c->text + "\"";
    }
    return r;
}

// Runs f and returns the xmlexception code it throws, or -1.
template <class F>
int XmlCode(F&& f)
{
    try {
        f();
    } catch (const xmlexception& e) {
        return e.GetCode();
    }
    return -1;
}
