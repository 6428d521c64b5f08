/*
 * Keeps every setting in one map, keyed by section and key, with each value an int, a string or a
 * byte vector. A getter returns its default (nothing, for binary) both when the key is absent and
 * when it holds another type. A setter replaces whatever type was stored before.
 */
#include "MemorySettingsStore.h"

#include "SettingsSection.h"

std::string MemorySettingsStore::id(const std::string& section, const std::string& key)
{
    // The newline keeps pairs such as section "ab" with key "c" and section "a" with key "bc"
    // apart, unless a section name itself holds a newline.
    return foldSectionName(section) + '\n' + key;
}

int MemorySettingsStore::getInt(const std::string& section, const std::string& key, int def) const
{
    auto it = m_values.find(id(section, key));
    if (it == m_values.end())
        return def;
    if (const int* v = std::get_if<int>(&it->second))
        return *v;
    return def;
}

void MemorySettingsStore::setInt(const std::string& section, const std::string& key, int value)
{
    // operator[] inserts or overwrites, so an int set over a stored string replaces it.
    m_values[id(section, key)] = value;
}

std::string MemorySettingsStore::getString(const std::string& section, const std::string& key,
                                           const std::string& def) const
{
    auto it = m_values.find(id(section, key));
    if (it == m_values.end())
        return def;
    if (const std::string* v = std::get_if<std::string>(&it->second))
        return *v;
    return def;
}

void MemorySettingsStore::setString(const std::string& section, const std::string& key, const std::string& value)
{
    m_values[id(section, key)] = value;
}

std::optional<std::vector<std::uint8_t>> MemorySettingsStore::getBinary(const std::string& section,
                                                                        const std::string& key) const
{
    auto it = m_values.find(id(section, key));
    if (it == m_values.end())
        return std::nullopt;
    if (const auto* v = std::get_if<std::vector<std::uint8_t>>(&it->second))
        return *v;
    return std::nullopt;
}

void MemorySettingsStore::setBinary(const std::string& section, const std::string& key,
                                    const std::vector<std::uint8_t>& value)
{
    m_values[id(section, key)] = value;
}

bool MemorySettingsStore::contains(const std::string& section, const std::string& key) const
{
    // Counts a key whatever type it holds.
    return m_values.count(id(section, key)) != 0;
}
