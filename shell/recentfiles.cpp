/*
 * Keeps a list of paths, newest first and without duplicates, and moves it between memory and
 * numbered entries in a settings store.
 */
#include "shell/recentfiles.h"

#include <algorithm>

#include "platform/settingsstore.h"

namespace {
std::string Key(int index) { return "File" + std::to_string(index + 1); }
}  // namespace

RecentFileList::RecentFileList(platform::SettingsStoreIf& store, int size) : m_store(store), m_size(size) { }

void RecentFileList::Load()
{
    m_files.clear();
    for (int i = 0; i < m_size; ++i) {
        std::string path;
        if (m_store.ReadString(Section, Key(i), path) && !path.empty())
            m_files.push_back(path);
    }
}

void RecentFileList::Save()
{
    // Unused slots are overwritten with empty strings, which Load skips; otherwise paths from a
    // longer list would return.
    for (int i = 0; i < m_size; ++i)
        m_store.WriteString(Section, Key(i), i < static_cast<int>(m_files.size()) ? m_files[i] : std::string());
    m_store.Flush();
}

void RecentFileList::Add(const std::string& path)
{
    if (path.empty())
        return;
    // Removing the path first means adding it again moves it to the front.
    m_files.erase(std::remove(m_files.begin(), m_files.end(), path), m_files.end());
    m_files.insert(m_files.begin(), path);
    if (static_cast<int>(m_files.size()) > m_size)
        m_files.resize(m_size);
}
