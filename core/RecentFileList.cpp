/*
 * Keeps the recent files newest first, at most kSize of them, and mirrors them to one settings
 * section as File1 to File4.
 */
#include "RecentFileList.h"

#include "SettingsStore.h"

#include <algorithm>

namespace {
const std::string kSection = "Recent File List";
std::string keyOf(int i) { return "File" + std::to_string(i + 1); }
} // namespace

void RecentFileList::add(const std::string& path)
{
    if (path.empty())
        return;
    // Removing first turns re-adding a listed path into a move to the front, never a duplicate.
    remove(path);
    m_files.insert(m_files.begin(), path);
    if (m_files.size() > static_cast<std::size_t>(kSize))
        m_files.resize(kSize);
}

void RecentFileList::remove(const std::string& path)
{
    std::erase(m_files, path);
}

void RecentFileList::read(const SettingsStore& st)
{
    m_files.clear();
    for (int i = 0; i < kSize; ++i) {
        // Empty and repeated entries are skipped, so gaps in the stored keys close up.
        const std::string f = st.getString(kSection, keyOf(i), "");
        if (!f.empty() && std::find(m_files.begin(), m_files.end(), f) == m_files.end())
            m_files.push_back(f);
    }
}

void RecentFileList::save(SettingsStore& st) const
{
    // Slots beyond the list are written empty, overwriting entries a longer list left earlier.
    for (int i = 0; i < kSize; ++i)
        st.setString(kSection, keyOf(i), i < static_cast<int>(m_files.size()) ? m_files[i] : std::string());
}
