#pragma once
// Field rules of the "Positioning Parameters" dialog: the source (GPS, total
// station or none), the serial lists of that source, the GPS protocol and
// output format, the station type, and the local centre with its file.

#include "AppSettings.h"
#include "GpsState.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class SettingsStore;

class PositioningParamsLogic {
public:
    enum class Mode { Gps, TotalStation, None };

    static constexpr const char* kGpsOff = "GPS is OFF. Turn ON GPS and press \"Apply\" button.";
    static constexpr const char* kFileExists =
        "GPS Local Coordinate System File already exists. It is impossible to change it from the program. But "
        "you can delete it manually.";
    static constexpr const char* kNoCoordinates =
        "No coordinates from GPS device. Check that it is ON and check the cable. Check that RTK mode is ON.";
    static constexpr const char* kCannotCreate = "Can not create a file for GPS Local Coordinate System";
    static constexpr const char* kMeasuring =
        "A measurement is running: the values are shown, but changes can only be applied after it stops.";

    // What the dialog needs from the running program.
    class Env {
    public:
        virtual ~Env() = default;
        // The position of the receiver when its fix quality is legal.
        virtual std::optional<LocalCentre> legalGpsPosition() = 0;
        virtual void setCentre(const LocalCentre& c) = 0;
        // Closes both sources and opens the configured one.
        virtual void applyPositioning() = 0;
        virtual void message(const std::string& text) = 0;
    };

    PositioningParamsLogic(PositioningSettings& settings, SettingsStore& store, Env& env, std::string centreFile)
        : m_settings(settings), m_store(store), m_env(env), m_centreFile(std::move(centreFile))
    {
    }

    void open();
    void chooseMode(Mode m);
    void setCentreButton();
    // Apply (and OK): stores, creates the centre file, reopens on a change.
    // True when the sources were reopened. Nothing at all while measuring:
    // switching or reopening a source mid-profile mixes the position files.
    bool apply();
    // True while a measurement runs (asked at each apply: a remote start may
    // begin one while the dialog is open).
    std::function<bool()> measuring;
    bool isMeasuring() const { return measuring && measuring(); }

    bool protocolEnabled() const { return mode == Mode::Gps; }
    bool outputFormatEnabled() const { return mode == Mode::Gps; }
    bool stationEnabled() const { return mode == Mode::TotalStation; }
    bool serialEnabled() const { return mode != Mode::None; }

    Mode mode = Mode::None;
    SerialSettings serial;
    int protocol = 1;
    int outputFormat = 0;
    int tsSelect = 0;
    double lat = 0, lon = 0, alt = 0;

    static const std::vector<std::string>& baudTexts();
    static const std::vector<std::string>& parityTexts();
    static const std::vector<std::string>& dataBitsTexts();
    static const std::vector<std::string>& stopBitsTexts();
    static const std::vector<std::string>& outputFormatTexts();
    static const std::vector<std::string>& protocolTexts();
    static const std::vector<std::string>& stationTexts();

private:
    struct Snapshot {
        Mode mode;
        SerialSettings serial;
        int protocol, tsSelect;
    };
    bool differs(const Snapshot& a) const;
    Snapshot snapshot() const { return {mode, serial, protocol, tsSelect}; }
    void loadLists();

    PositioningSettings& m_settings;
    SettingsStore& m_store;
    Env& m_env;
    std::string m_centreFile;
    Snapshot m_snapshot{Mode::None, {}, 1, 0};
};

// The legal fix modes: the eight boxes of the fix-quality dialog.
struct FixModesLogic {
    static constexpr const char* kTitle = "Mark all the fields you want to be legal for positioning";
    static const std::vector<std::string>& boxTexts(); // " 1 - GPS Fix (SPS)" ...
    std::array<bool, 8> boxes{};
    void load(const GpsShared& g);
    void store(GpsShared& g) const;
};
