// Reads the options of a module definition: one line per option into the
// member that holds it.
//
//   OptionReader options(element->FindChild("Options"), "ProjectModule");
//   options.Bool("PreventOptionsAtStartup", m_preventOptionsAtStartup);
//   OptionReader project = options.Child("ProjectFileType");
//   project.Text("Extension", m_projectExtension).Key("LoadFilter", m_projectLoadFilter);
//
// A missing option (or a missing element) keeps the member's value, its
// default. A malformed number keeps it too and is reported in the log, one
// line for the option. Numbers are decimal, whatever the process locale; a
// Bool is a number, true unless 0.
#pragma once

#include <string>

#include "core/mlstring.h"

class xmltag;

class OptionReader {
public:
    // The options are the attributes of element (null: there are none);
    // where names the element in log lines (for instance the module class).
    explicit OptionReader(const xmltag* element, std::string where = std::string());

    // The child element of that name, read the same way (without the
    // element: a reader that reads nothing).
    OptionReader Child(const std::string& name) const;

    OptionReader& Text(const std::string& name, std::string& out);
    // The option names a language text by its key.
    OptionReader& Key(const std::string& name, MLString& out);
    OptionReader& Int(const std::string& name, int& out);
    OptionReader& Bool(const std::string& name, bool& out);

    // Whether the option is there (with any text).
    bool Has(const std::string& name) const;
    // The element the options are read from, or null.
    const xmltag* Element() const { return m_element; }

private:
    const xmltag* Find(const std::string& name) const;
    void ReportMalformed(const std::string& name, const std::string& text, const char* what) const;

    const xmltag* m_element;
    std::string m_where;
};
