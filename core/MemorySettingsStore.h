/*
 * Implements SettingsStore over a map in memory, for tests and headless runs. Values last only for
 * the object's life. flush writes nothing and only counts its calls; flushCount reports the count
 * so a test can check that a save flushed.
 */
#pragma once
// In-memory settings store for tests and headless runs. Sections are folded to
// lower case, keys keep their case.

#include "SettingsStore.h"

#include <map>
#include <variant>

class MemorySettingsStore : public SettingsStore {
public:
    int getInt(const std::string& section, const std::string& key, int def) const override;
    void setInt(const std::string& section, const std::string& key, int value) override;
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& def) const override;
    void setString(const std::string& section, const std::string& key, const std::string& value) override;
    std::optional<std::vector<std::uint8_t>> getBinary(const std::string& section,
                                                       const std::string& key) const override;
    void setBinary(const std::string& section, const std::string& key,
                   const std::vector<std::uint8_t>& value) override;

    // A test helper outside the SettingsStore interface: true when the pair holds a value of any
    // type.
    bool contains(const std::string& section, const std::string& key) const;
    int flushCount() const { return m_flushes; }
    void flush() override { ++m_flushes; }

private:
    using Value = std::variant<int, std::string, std::vector<std::uint8_t>>;
    static std::string id(const std::string& section, const std::string& key);
    // Keyed by id(), the folded section and the key joined by a newline.
    std::map<std::string, Value> m_values;
    int m_flushes = 0;
};
