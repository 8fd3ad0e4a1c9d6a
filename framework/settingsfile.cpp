/*
 * Parses the settings text once, in the constructor, into a flat map under "Section/Key" names,
 * which Find looks up and Substitute uses through Find to fill in placeholders.
 */
#include "framework/settingsfile.h"

SettingsFile::SettingsFile(const std::string& text)
{
    std::string section;
    size_t p = 0;
    while (p < text.size()) {
        size_t lf = text.find('\n', p);
        if (lf == std::string::npos)
            break;  // text after the last line end is not read
        size_t end = lf;
        if (end > p && text[end - 1] == '\r')
            --end;
        char first = text[p];
        if (first == ' ' || first == '\t' || first == ';' || first == '\r' || first == '\n') {
            // comment, indented or empty line
        } else if (first == '[') {
            // A "[" without "]" on its line leaves the section as it is.
            size_t close = text.find(']', p + 1);
            if (close != std::string::npos && close < end)
                section = text.substr(p + 1, close - p - 1);
        } else if (!section.empty()) {
            size_t eq = text.find('=', p);
            // The search for "=" runs on through the whole text, so one found at or past this
            // line's end belongs to a later line and is refused. "a=b=c" gives the key "a" and the
            // value "b=c".
            if (eq != std::string::npos && eq < end)
                settings_.emplace(section + "/" + text.substr(p, eq - p), text.substr(eq + 1, end - eq - 1));
        }
        // Passes over blank lines as well, so a line end can be the first character seen only at
        // the start of the text.
        p = text.find_first_not_of("\r\n", lf);
        if (p == std::string::npos)
            break;
    }
}

SettingsFile::~SettingsFile() = default;

const std::string& SettingsFile::Find(const std::string& key) const
{
    auto it = settings_.find(key);
    return it == settings_.end() ? empty_ : it->second;
}

std::string SettingsFile::Substitute(const std::string& text) const
{
    std::string out;
    out.reserve(text.size());
    size_t p = 0;
    for (;;) {
        size_t open = text.find("%%", p);
        if (open == std::string::npos) {
            out.append(text, p, std::string::npos);
            break;
        }
        out.append(text, p, open - p);
        size_t close = text.find("%%", open + 2);
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        out += Find(text.substr(open + 2, close - open - 2));
        // Goes on behind the closing mark, so an inserted value is not itself searched for
        // placeholders.
        p = close + 2;
    }
    return out;
}
