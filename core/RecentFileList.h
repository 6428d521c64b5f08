#pragma once
// The File menu's list of the 4 most recently opened files, newest first,
// kept in the section "Recent File List" as "File1" .. "File4".

#include <string>
#include <vector>

class SettingsStore;

class RecentFileList {
public:
    static constexpr int kSize = 4;

    const std::vector<std::string>& files() const { return m_files; }
    // Moves an existing entry to the front; drops the oldest beyond 4.
    void add(const std::string& path);
    void remove(const std::string& path);

    void read(const SettingsStore& store);
    void save(SettingsStore& store) const;

private:
    std::vector<std::string> m_files;
};
