#pragma once
// What a measurement session takes from the program around it: the parameter
// image, the firing tables and channel order, the settings and the project
// folder, the operator, and the few run-time values it reads or keeps up to
// date. The application object is the implementation; the session sees no
// more of it than this.

#include <array>
#include <filesystem>
#include <string>
#include <vector>

struct AppSettings;
class CSequenceTables;
class ChannelOrderTable;
class OperatorUi;
class ParameterFile;
class SettingsStore;
class TimeBaseSource;
class UnitCommander;

class SessionContext {
public:
    virtual ~SessionContext() = default;

    // ---- what the unit is set up from
    virtual ParameterFile& parameters() = 0;
    virtual CSequenceTables& sequences() = 0;
    virtual ChannelOrderTable& channelOrder() = 0;
    // Validation, channel names and count after the tables or the order changed.
    virtual int RebuildChannels() = 0;
    // Output channel number of every control-unit slot.
    virtual std::vector<int> channelSlotMap() const = 0;
    // Channels in use.
    virtual int activeChannels() const = 0;
    // Where the program keeps the session's unit and its time base while the
    // link lives (null: the link is going away).
    virtual void attachUnit(UnitCommander* unit, TimeBaseSource* timeBase) = 0;

    // ---- settings, folders and the operator
    virtual AppSettings& settings() = 0;
    virtual SettingsStore& store() = 0;
    // The project folder.
    virtual std::filesystem::path currentDir() const = 0;
    virtual const std::filesystem::path& settingsFolder() const = 0;
    virtual OperatorUi& ui() = 0;

    // ---- run-time values
    // The unit is to simulate its antennas.
    virtual bool simulationMode() const = 0;
    // Number of the current tie-in group (the nn of the G-numbered files).
    virtual int tieInGroup() const = 0;
    // Operator, customer, site and comment for the profile headers.
    virtual std::array<std::string, 4> measurementInfo() const = 0;
    // Kept by the session for the rest of the program: whether it measures,
    // and the trigger source and wheel of the profile measured or opened.
    virtual void setMeasuring(bool measuring) = 0;
    virtual void setTriggerSource(int source) = 0;
    virtual void setSelectedWheel(int wheel) = 0;
    // Takes the filters too slow to run during a measurement off the list;
    // how many were taken off.
    virtual int PruneFiltersForAcquisition() = 0;
};
