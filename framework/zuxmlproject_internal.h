// What the files of the project document share: the spellings of its path
// conventions, the parts of a shared text, and the reading and comparing of
// an element's content.  For framework/zuxmlproject*.cpp and
// framework/recordwriter.cpp only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/formitem.h"

class ZuXMLProject;
class xmltag;

namespace zuxml {

inline const std::string kNoText;
inline const std::string kContentSuffix = "/$";
inline const std::string kLineEnd = "\r\n";
inline const std::string kNewline = "\n";

inline bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

inline std::string WithoutContentSuffix(const std::string& path)
{
    return path.substr(0, path.size() - kContentSuffix.size());
}

inline const std::string& DeviceDefault(const FormItem* item) { return item ? item->ZuXMLDefault : kNoText; }

inline bool WritesAlways(const FormItem* item) { return item && item->WriteAlways; }

inline bool IsLines(const FormItem* item) { return item && item->LTag; }

// Attribute and line-element items name their place without the value suffix.
inline bool WantsValueSuffix(const FormItem* item) { return !(item && (item->Attribute || item->LTag)); }

// One alternative of a shared text: "X*" owns the beginning, "*X" the end.
struct Alternative {
    bool valid = false;
    bool suffix = false;
    std::string part;
};

// The first alternative that matches the value, or an invalid one.
Alternative FindOwnPart(const std::vector<std::string>& alternatives, const std::string& value);
// The shared text without the item's own part (unchanged when it has none).
std::string StripOwnPart(const std::vector<std::string>& alternatives, const std::string& value);

// The plain-text lines of the line elements below a node, document order.
std::string LinesOf(const xmltag* node);
int32_t DecimalOf(const std::string& text);

// The XML text of the element's child elements, as GetElementContent gives it
// (or with other line ends).
std::string ContentText(const xmltag* element, const std::string& lineEnd = kLineEnd);
// Whether the element's content text (ContentText with these line ends) is
// the text: it is written only as far as it agrees, never held whole.
bool ContentIs(const xmltag* element, const std::string& lineEnd, std::string_view text);

// An item's path with its alternatives stripped (kept in `alternatives` when
// asked for) and its "/D" step mapped.
std::string MapItemPath(const ZuXMLProject& doc, const std::string& path, bool valueSuffix,
                        std::vector<std::string>* alternatives = nullptr);

}  // namespace zuxml
