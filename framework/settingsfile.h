// The settings file of an installation ("nalo.ini"): values by section and
// key, and the "%%Section/Key%%" placeholders they fill in other texts.
#pragma once

#include <map>
#include <string>

class SettingsFile {
public:
    // Parses the text: lines ended by CR LF or LF; "[Section]" lines; lines
    // starting with a space, a tab or ";" are ignored; "key=value" lines of
    // a section, neither part trimmed; the first definition of a key counts;
    // text after the last line end is not read.
    explicit SettingsFile(const std::string& text);
    ~SettingsFile();

    // The value of "Section/Key", or an empty value when absent. Keys are
    // case-sensitive.
    const std::string& Find(const std::string& key) const;
    // The text with every "%%Section/Key%%" replaced by its value (absent:
    // nothing); an opening "%%" without a closing one stays as it is.
    std::string Substitute(const std::string& text) const;

private:
    std::string empty_;
    std::map<std::string, std::string> settings_;
};
