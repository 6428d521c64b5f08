#pragma once
// Per-user key/value store with integer, string and binary values. Section names
// are compared without regard to case ("settings" and "Settings" are one section).
// The program uses a QSettings-backed store; tests may use the in-memory one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual int getInt(const std::string& section, const std::string& key, int def) const = 0;
    virtual void setInt(const std::string& section, const std::string& key, int value) = 0;
    virtual std::string getString(const std::string& section, const std::string& key,
                                  const std::string& def) const = 0;
    virtual void setString(const std::string& section, const std::string& key, const std::string& value) = 0;
    // Nothing when the value does not exist.
    virtual std::optional<std::vector<std::uint8_t>> getBinary(const std::string& section,
                                                               const std::string& key) const = 0;
    virtual void setBinary(const std::string& section, const std::string& key,
                           const std::vector<std::uint8_t>& value) = 0;
    // Writes pending values to permanent storage.
    virtual void flush() {}
};
