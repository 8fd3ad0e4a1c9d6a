// Multi-language texts and the program-wide language table.
#include "core/mlstring.h"

#include <algorithm>
#include <atomic>

namespace {

// The current language, replaced as a whole so that every thread reads
// either the old or the new code.
const char* const kLanguages[] = {"de", "en"};
std::atomic<int> currentLanguage{0};

// Both marks are two characters long: a backslash and a brace, and a backslash and the letter n,
// not a real line feed.
const std::string kRefOpen = "\\{";
const std::string kLineMark = "\\n";

}  // namespace

// ---------------------------------------------------------------- MLString

MLString::MLString() = default;

MLString::MLString(const char* k) : MLString(std::string(k ? k : "")) { }

MLString::MLString(const std::string& k) : key(k)
{
    // The texts are copied, so this value outlives a Clear of the table and does not follow later
    // loads. An unknown key leaves texts empty, and Expand then shows the key itself.
    if (const MLString* entry = MLStringTable::Instance().Find(k)) {
        texts = entry->texts;
        references = entry->references;
    }
}

MLString::MLString(const std::string& k, const std::string& literal) : key(k)
{
    // The literal goes in under each listed code, and the table's entry for the key is not
    // consulted.
    for (const auto& [code, name] : MLStringTable::Instance().Languages())
        texts[code] = literal;
    ScanReferences();
}

MLString::MLString(const std::string& k, const char* literal) : MLString(k, literal ? std::string(literal) : k) { }

void MLString::ScanReferences()
{
    // Covers the texts of all languages, so the flag may be set although the current one has no
    // reference. Expand relies on it to skip the search, so it has to be renewed whenever texts
    // changes.
    references = std::any_of(texts.begin(), texts.end(),
                             [](const auto& t) { return t.second.find(kRefOpen) != std::string::npos; });
}

std::string MLString::Expand(const std::string& separator, std::vector<std::string>& path) const
{
    auto found = texts.find(GetLanguage());
    const std::string& text = found != texts.end() ? found->second : key;
    if (!references && text.find(kLineMark) == std::string::npos)
        return text;
    std::string t = text;
    if (references) {
        size_t open = t.find(kRefOpen);
        while (open != std::string::npos) {
            size_t close = t.find('}', open + kRefOpen.size());
            // A reference without its closing brace stays as written, and so does the rest of the
            // text.
            if (close == std::string::npos)
                break;
            // In "See \{Unit}!" open is 4 and close is 10, so the key is the 4 characters from
            // position 6, "Unit", and the replacement below covers 7 characters from position 4.
            std::string k = t.substr(open + kRefOpen.size(), close - open - kRefOpen.size());
            if (std::find(path.begin(), path.end(), k) != path.end()) {
                // Already being expanded on this path: a cycle, left as it is.
                open = t.find(kRefOpen, close + 1);
                continue;
            }
            // The key is on the path only while its own text is expanded. The same key may
            // therefore appear twice side by side, but not inside itself.
            path.push_back(k);
            std::string inserted = MLString(k).Expand(separator, path);
            path.pop_back();
            t.replace(open, close + 1 - open, inserted);
            // The inserted text is expanded already; go on after it.
            open = t.find(kRefOpen, open + inserted.size());
        }
    }
    std::string r;
    r.reserve(t.size());
    size_t from = 0;
    for (size_t mark = t.find(kLineMark); mark != std::string::npos; mark = t.find(kLineMark, from)) {
        r.append(t, from, mark - from);
        r += separator;
        from = mark + kLineMark.size();
    }
    r.append(t, from, std::string::npos);
    return r;
}

std::string MLString::Text(const std::string& separator) const
{
    // The path only matters to references.
    std::vector<std::string> path;
    // The own key starts the path, so a text that refers to itself keeps that reference
    // unexpanded.
    if (references)
        path.push_back(key);
    return Expand(separator, path);
}

std::string MLString::ToString() const { return Text("\n"); }

std::string MLString::TextOr(const std::string& fallback) const
{
    // Asks the table at the time of the call and ignores the texts held here, so a literal given
    // to the constructor is not used.
    if (const MLString* entry = MLStringTable::Instance().Find(key))
        return entry->ToString();
    return fallback;
}

bool MLString::IsKnownKey(const std::string& k) { return MLStringTable::Instance().Find(k) != nullptr; }

bool MLString::SetLanguage(const std::string& code)
{
    // The bound must match the length of kLanguages. "fr" is in the table's list of languages but
    // not here, so it is refused.
    for (int i = 0; i < 2; ++i)
        if (code == kLanguages[i]) {
            currentLanguage.store(i, std::memory_order_relaxed);
            return true;
        }
    return false;
}

// Relaxed order is enough, since the index only selects one of the constant strings and publishes
// no other data.
std::string MLString::GetLanguage() { return kLanguages[currentLanguage.load(std::memory_order_relaxed)]; }

void MLString::Read(xmlistream& reader, xmlchild_iterator& element)
{
    texts.clear();
    reader >> XmlChild(&element) >> XmlAttr("Name") >> key;
    for (auto it = reader.Find("String"); it != reader.ChildrenEnd() && it->first == "String"; ++it) {
        std::string lang, value;
        reader >> XmlChild(&it) >> XmlAttr("Lang") >> lang >> XmlAttr("Value") >> value >> XmlFoot();
        texts.emplace(lang, value);  // the first text of a language wins
    }
    reader >> XmlFoot();
    ScanReferences();
}

xmlistream& operator>>(xmlistream& reader, MLString& value)
{
    std::string k;
    reader >> k;
    value.key = k;
    if (const MLString* entry = MLStringTable::Instance().Find(k))
        value = *entry;
    return reader;
}

// ---------------------------------------------------------------- MLStringTable

MLStringTable::MLStringTable() : languages{{"de", "German"}, {"en", "English"}, {"fr", "French"}} { }

MLStringTable& MLStringTable::Instance()
{
    // Built at the first call, so MLString objects constructed during static initialization can
    // already use it.
    static MLStringTable table;
    return table;
}

const MLString* MLStringTable::Find(const std::string& k) const
{
    if (k.empty())
        return nullptr;
    auto it = entries.find(k);
    // The pointer stays valid until Clear, because Read adds entries but does not replace any.
    return it == entries.end() ? nullptr : it->second.get();
}

void MLStringTable::Read(xmlistream& reader)
{
    reader >> XmlHead("MLStringTable");
    for (auto it = reader.Find("MLString"); it != reader.ChildrenEnd() && it->first == "MLString"; ++it) {
        auto entry = std::make_unique<MLString>();
        entry->Read(reader, it);
        // The key is known only after the whole element has been read; a duplicate is then dropped
        // together with its texts.
        if (!entries.count(entry->key)) {
            // Copied first, because entry is moved away in the same call and its key could not be
            // reached reliably there.
            std::string k = entry->key;
            entries.emplace(std::move(k), std::move(entry));
        }
    }
    reader >> XmlFoot();
}

int MLStringTable::Load(const std::string& text)
{
    try {
        xmlistream doc(text);
        Read(doc);
        return 0;
    } catch (...) {
        return 1;
    }
}

int MLStringTable::LoadGlobal(const std::string& text) { return Instance().Load(text); }

void MLStringTable::Clear() { entries.clear(); }

void MLStringTable::ClearGlobal() { Instance().Clear(); }
