// A settings store in memory, for window placement tests.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/settingsstore.h"

// Keeps numbers and texts in two separate maps keyed by section and name, so a value is found only
// through the type it was written with. The same name may exist in both maps.
class MemoryStore : public platform::SettingsStoreIf {
public:
    bool ReadInt(const std::string& section, const std::string& name, int& value) override
    {
        // On a miss the caller's value keeps what it held, so a default set beforehand survives.
        auto it = m_ints.find({section, name});
        if (it == m_ints.end())
            return false;
        value = it->second;
        return true;
    }
    bool ReadString(const std::string& section, const std::string& name, std::string& value) override
    {
        auto it = m_texts.find({section, name});
        if (it == m_texts.end())
            return false;
        value = it->second;
        return true;
    }
    void WriteInt(const std::string& section, const std::string& name, int value) override
    {
        m_ints[{section, name}] = value;
    }
    void WriteString(const std::string& section, const std::string& name, const std::string& value) override
    {
        m_texts[{section, name}] = value;
    }
    // Sorted by name.
    std::vector<std::string> ValueNames(const std::string& section) override
    {
        // The set sorts the names and merges the two maps, so a name held both as number and as
        // text is listed once.
        std::set<std::string> names;
        for (const auto& [key, value] : m_ints)
            if (key.first == section)
                names.insert(key.second);
        for (const auto& [key, value] : m_texts)
            if (key.first == section)
                names.insert(key.second);
        return {names.begin(), names.end()};
    }
    void Flush() override { }

    // Looks at numbers only; a text under the same name does not count.
    bool Has(const std::string& section, const std::string& name) const { return m_ints.count({section, name}) > 0; }
    // Throws std::out_of_range when no number is stored, so check Has first.
    int Int(const std::string& section, const std::string& name) const { return m_ints.at({section, name}); }

private:
    std::map<std::pair<std::string, std::string>, int> m_ints;
    std::map<std::pair<std::string, std::string>, std::string> m_texts;
};
