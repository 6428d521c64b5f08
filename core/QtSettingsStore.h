#pragma once
// The program's settings store: QSettings under the organisation
// "KORVIK DudOdurovo" and the application "DELVA-Soft" (an INI file below
// $XDG_CONFIG_HOME). One QSettings group per section, named in lower case.

#include "SettingsStore.h"

#include <memory>

class QSettings;

class QtSettingsStore : public SettingsStore {
public:
    static constexpr const char* kOrganisation = "KORVIK DudOdurovo";
    static constexpr const char* kApplication = "DELVA-Soft";

    QtSettingsStore();
    // A store on an explicit INI file (tests, alternative profiles).
    explicit QtSettingsStore(const std::string& iniFile);
    ~QtSettingsStore() override;

    int getInt(const std::string& section, const std::string& key, int def) const override;
    void setInt(const std::string& section, const std::string& key, int value) override;
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& def) const override;
    void setString(const std::string& section, const std::string& key, const std::string& value) override;
    std::optional<std::vector<std::uint8_t>> getBinary(const std::string& section,
                                                       const std::string& key) const override;
    void setBinary(const std::string& section, const std::string& key,
                   const std::vector<std::uint8_t>& value) override;
    void flush() override;

    // Where the values are kept (for messages and tests).
    std::string fileName() const;

private:
    std::unique_ptr<QSettings> m_settings;
};
