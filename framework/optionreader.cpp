/*
 * Reads typed options from the children of one XML element into variables that already hold their
 * defaults. A missing child leaves its variable alone, and so does a malformed number, which is
 * also logged with its path. The reading calls return the reader itself so that they can be
 * chained.
 */
#include "framework/optionreader.h"

#include <charconv>
#include <utility>

#include "core/xml.h"
#include "framework/modulemanager.h"

namespace {

// The whole text as a decimal int; false for anything else.
bool ParseInt(const std::string& text, int& out)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that doesn't fit, so "12a" leaves the pointer short
    // of the end and is refused. A leading space or plus sign and a value too large for int fail
    // as well.
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        return false;
    out = value;
    return true;
}

}  // namespace

OptionReader::OptionReader(const xmltag* element, std::string where) : m_element(element), m_where(std::move(where)) { }

OptionReader OptionReader::Child(const std::string& name) const
{
    const xmltag* child = m_element ? m_element->FindChild(name) : nullptr;
    if (child && child->GetKind() != xmltag_def::KindElem)
        child = nullptr;
    // A missing child still gives a usable reader: its lookups find nothing, so the defaults below
    // it stay.
    return OptionReader(child, m_where.empty() ? name : m_where + "/" + name);
}

const xmltag* OptionReader::Find(const std::string& name) const
{
    return m_element ? m_element->FindChild(name) : nullptr;
}

bool OptionReader::Has(const std::string& name) const { return Find(name) != nullptr; }

OptionReader& OptionReader::Text(const std::string& name, std::string& out)
{
    if (const xmltag* option = Find(name))
        out = option->text;
    return *this;
}

OptionReader& OptionReader::Key(const std::string& name, MLString& out)
{
    if (const xmltag* option = Find(name))
        out = MLString(option->text);
    return *this;
}

OptionReader& OptionReader::Int(const std::string& name, int& out)
{
    if (const xmltag* option = Find(name)) {
        if (!ParseInt(option->text, out))
            ReportMalformed(name, option->text, "a whole number");
    }
    return *this;
}

OptionReader& OptionReader::Bool(const std::string& name, bool& out)
{
    if (const xmltag* option = Find(name)) {
        int value = 0;
        // Parsing into a local keeps the default intact on failure. Numbers other than 0, such as
        // 2 or -1, count as true.
        if (ParseInt(option->text, value))
            out = value != 0;
        else
            ReportMalformed(name, option->text, "0 or 1");
    }
    return *this;
}

void OptionReader::ReportMalformed(const std::string& name, const std::string& text, const char* what) const
{
    const std::string path = m_where.empty() ? name : m_where + "/" + name;
    ModuleManagerThread::Log("option " + path + ": \"" + text + "\" is not " + what + "; the default stays");
}
