// Multi-language texts: MLString carries a key with its texts in every
// language; MLStringTable is the program-wide table loaded from the language
// file.  Texts may refer to other keys ("\{Key}") and hold line marks ("\n",
// backslash and n), both expanded when the text is taken.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/xml.h"

class MLString {
public:
    MLString();
    // The key; the table's texts for it when it has an entry.
    MLString(const char* key);  // null counts as an empty key
    MLString(const std::string& key);
    // The key and a literal stored for every language of the table's list; a
    // null literal stands for the key itself.
    MLString(const std::string& key, const std::string& literal);
    MLString(const std::string& key, const char* literal);

    // Display text in the current language, references expanded (a key is
    // expanded at most once on one path, so cycles end) and line marks
    // replaced by the separator.
    std::string Text(const std::string& separator) const;
    std::string ToString() const;  // Text("\n")
    // The table entry's ToString when the key is known, else the fallback.
    std::string TextOr(const std::string& fallback) const;

    static bool IsKnownKey(const std::string& key);
    // "de" or "en" become current (true); anything else returns false.
    // Safe to call while other threads take texts.
    static bool SetLanguage(const std::string& code);
    static std::string GetLanguage();

    void ScanReferences();
    // Reads one "MLString" element that the iterator points at.
    void Read(xmlistream& reader, xmlchild_iterator& element);

    const std::string& GetKey() const { return key; }
    bool HasReferences() const { return references; }

    std::map<std::string, std::string> texts;  // language code -> text
    std::string key;
    bool references = false;

private:
    std::string Expand(const std::string& separator, std::vector<std::string>& path) const;
};

// Reads a text value through the reader's cursor into the key; a known key
// makes the whole value a copy of the table entry, otherwise the texts stay.
xmlistream& operator>>(xmlistream& reader, MLString& value);

class MLStringTable {
public:
    static MLStringTable& Instance();

    // Reads the language file at the reader's cursor; the first definition of
    // a key wins, also across several loads.
    void Read(xmlistream& reader);
    // 0, or 1 when parsing or reading threw (what was added before stays).
    int Load(const std::string& text);
    static int LoadGlobal(const std::string& text);
    void Clear();
    static void ClearGlobal();

    // The entry of a key, or null.
    const MLString* Find(const std::string& key) const;
    size_t Size() const { return entries.size(); }
    const std::map<std::string, std::string>& Languages() const { return languages; }

    MLStringTable(const MLStringTable&) = delete;
    MLStringTable& operator=(const MLStringTable&) = delete;

private:
    MLStringTable();
    std::map<std::string, std::unique_ptr<MLString>> entries;
    std::map<std::string, std::string> languages;  // code -> name
};
