// The application's list of recently used project files, newest first, kept
// in the user settings (section "Recent File List", values "File1" ...).
#pragma once

#include <string>
#include <vector>

namespace platform {
class SettingsStoreIf;
}

class RecentFileList {
public:
    static constexpr int DefaultSize = 8;
    static constexpr const char* Section = "Recent File List";

    // Over a store (not owned; it must outlive the list).
    explicit RecentFileList(platform::SettingsStoreIf& store, int size = DefaultSize);

    // Reads the entries (missing and empty values skipped).
    void Load();
    // Writes every entry; the values beyond the list are emptied.
    void Save();
    // Puts the path at the head; an entry of the same path moves there; the
    // oldest falls off a full list. An empty path changes nothing.
    void Add(const std::string& path);

    const std::vector<std::string>& Files() const { return m_files; }

private:
    platform::SettingsStoreIf& m_store;
    int m_size;
    std::vector<std::string> m_files;
};
