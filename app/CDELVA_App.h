#pragma once
// The application object: owns everything that lives as long as the program
// (settings, the parameter image, the firing tables, the run-time state) and
// runs the start-up and shutdown sequences. No widgets here: the GUI, the CLI
// and the tests all drive this same object.

#include "AppSettings.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "ParameterFile.h"
#include "RecentFileList.h"
#include "SessionContext.h"
#include "SettingsStore.h"
#include "CFilterList.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>

class OperatorUi;
class SettingsStore;
class UnitCommander;

// Values kept beside the settings while the program runs (not stored).
// Whether the unit is connected is the link's own flag (CDELVA_App::connected).
struct RunState {
    bool measuring = false;
    bool simulationMode = false;
    int zeroLevel = 0;
    int activeChannels = 8;                          // until the channel table is loaded
    std::array<std::string, 4> info{" ", " ", " ", " "}; // operator, customer, site, comment
    int triggerSource = TriggerDistance;
    int selectedWheel = 0;
    int tieInGroup = 1; // number of the current tie-in group (the nn of the G-numbered files)
};

// The control unit's time base while no link answers: "not connected".
class NoUnitTimeBase final : public TimeBaseSource {
public:
    std::optional<double> queryTimeBase() override { return std::nullopt; }
};

class CDELVA_App : public SessionContext {
public:
    static constexpr const char* kParameterFileName = "eeprom.dat";
    static constexpr const char* kChannelsFileName = "channels.cfa";
    static constexpr const char* kOrderFileName = "ch_order.cfb";

    // store: the settings store to use; the QSettings store when null.
    explicit CDELVA_App(OperatorUi& ui, std::unique_ptr<SettingsStore> store = nullptr);
    ~CDELVA_App() override;
    CDELVA_App(const CDELVA_App&) = delete;
    CDELVA_App& operator=(const CDELVA_App&) = delete;

    // Overrides for tests and other front ends; call before InitInstance.
    void setProgramFolder(const std::filesystem::path& p) { m_programFolder = p; }
    void setSettingsFolder(const std::filesystem::path& p) { m_settingsFolder = p; }
    // The control unit's time base; the "not connected" source when null.
    void setTimeBaseSource(TimeBaseSource* src) { m_timeBase = src; }

    // The start-up steps that need no window, in order. False ends the program.
    bool InitInstance();
    // Shutdown: saves the settings (and the recent-file list). Returns 0.
    int ExitInstance();

    // Settings written at exit (also after the link options dialog).
    void SaveSettings();

    // "eeprom.dat" of the settings folder, read over the built-in defaults,
    // with the unit's time base and validated selections; the trigger source
    // and wheel are copied into the run-time state.
    bool LoadParameterFile();
    bool SaveParameterFile();
    // Values in force for this run only (the built-in simulator's wheel and
    // time zero on never-calibrated settings); `before` is what they replaced.
    // Saving writes the replaced values wherever the run-only ones still
    // stand, so a real unit never inherits the simulator's calibration.
    void markRunOnlyParameters(const ParameterFile& before);
    // "channels.cfa" of the settings folder; the active channel count follows.
    bool LoadChannelTables();
    bool SaveChannelTables();
    // "ch_order.cfb" of the settings folder, validated against the firing
    // tables; then the channel names and the channel count. Returns the
    // validation result (0 = valid; otherwise the slot map is the identity).
    int LoadChannelOrder();
    // Validation, channel names and count after the tables or the order changed.
    int RebuildChannels() override;

    static constexpr const char* kFilterListFileName = "filterslist";
    // "filterslist" of the settings folder; a missing or broken file leaves
    // the list empty and is not reported.
    bool LoadFilterList();
    // Written after the filter manager's OK; the result is not reported.
    bool SaveFilterList();
    CFilterList& filterList() { return m_filters; }

    // A file in the settings folder.
    std::filesystem::path settingsFile(const std::string& name) const { return m_settingsFolder / name; }
    const std::filesystem::path& programFolder() const { return m_programFolder; }
    const std::filesystem::path& settingsFolder() const override { return m_settingsFolder; }
    std::filesystem::path defaultFilesFolder() const;
    // The project folder (working directory while the program runs).
    std::filesystem::path currentDir() const override { return m_settings.currentDir; }

    OperatorUi& ui() override { return m_ui; }
    SettingsStore& store() override { return *m_store; }
    AppSettings& settings() override { return m_settings; }
    PositioningSettings& positioning() { return m_positioning; }
    RecentFileList& recentFiles() { return m_recent; }
    ParameterFile& parameters() override { return m_parameters; }
    CSequenceTables& sequences() override { return m_sequences; }
    ChannelOrderTable& channelOrder() override { return m_order; }
    RunState& state() { return m_state; }
    TimeBaseSource& timeBaseSource() { return m_timeBase ? *m_timeBase : m_noUnit; }
    // The control unit for configuration uploads; null until a link is attached.
    UnitCommander* unit() const { return m_unit; }
    void setUnit(UnitCommander* u) { m_unit = u; }
    // The link's connected flag; false without a link.
    bool connected() const;
    // Output channel number of every control-unit slot (the identity while the
    // channel order is not valid).
    std::vector<int> channelSlotMap() const override;

    bool initialised() const { return m_initialised; }

private:
    // The run-time values a measurement session reads and keeps.
    bool simulationMode() const override { return m_state.simulationMode; }
    int tieInGroup() const override { return m_state.tieInGroup; }
    std::array<std::string, 4> measurementInfo() const override { return m_state.info; }
    void setMeasuring(bool measuring) override { m_state.measuring = measuring; }
    void setTriggerSource(int source) override { m_state.triggerSource = source; }
    void setSelectedWheel(int wheel) override { m_state.selectedWheel = wheel; }
    int PruneFiltersForAcquisition() override { return m_filters.PruneForAcquisition(); }
    int activeChannels() const override { return m_state.activeChannels; }
    void attachUnit(UnitCommander* unit, TimeBaseSource* timeBase) override
    {
        m_unit = unit;
        m_timeBase = timeBase;
    }

    void reportMissingDefaults();

    OperatorUi& m_ui;
    std::unique_ptr<SettingsStore> m_store;
    std::filesystem::path m_programFolder;
    std::filesystem::path m_settingsFolder;
    AppSettings m_settings;
    PositioningSettings m_positioning;
    RecentFileList m_recent;
    ParameterFile m_parameters;
    CSequenceTables m_sequences;
    ChannelOrderTable m_order;
    RunState m_state;
    NoUnitTimeBase m_noUnit;
    TimeBaseSource* m_timeBase = nullptr;
    UnitCommander* m_unit = nullptr;
    bool m_initialised = false;
    CFilterList m_filters;
    struct RunOnly {
        ParameterFile before, applied;
    };
    std::unique_ptr<RunOnly> m_runOnly;
};
