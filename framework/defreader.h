// Helpers shared by the readers of bundle definitions (modules, menus, forms,
// groups, items, task groups and task entries).
#pragma once

#include <string>

#include "core/xml.h"

namespace defreader {

// True when the child is an element of that name (not an attribute node).
inline bool IsElement(const xmlchild_iterator& it, const std::string& name)
{
    return it->second != nullptr && it->first == name && it->second->GetKind() == xmltag_def::KindElem;
}

// Reads an optional attribute of the element the cursor stands on; false
// (the value untouched, nothing added to the tree) when it has none.
template <class Value>
bool ReadOptional(xmlistream& reader, const std::string& attr, Value& value)
{
    if (!reader.HasNext(attr))
        return false;
    reader >> XmlAttr(attr) >> value;
    return true;
}

}  // namespace defreader
