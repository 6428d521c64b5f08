#pragma once
// The application's persistent settings with their defaults, read at start and
// written at exit (and by the dialogs that confirm some of them).

#include <cstdint>
#include <string>

class SettingsStore;

struct AppSettings {
    static constexpr const char* kSection = "settings";

    std::string currentDir;               // "CurrentDir": empty = the working directory at start
    std::string defaultFileName = "Profile_";
    int metric = 1;                       // 1 metres, 0 feet
    int scale = 0;                        // 0 time, 1 depth
    int beeper = 0;
    float velocity = 100.0f;              // m/µs, stored as 4 raw bytes
    std::int16_t ifaceIndex = 0;
    std::string ifaceName;                // "Iface_name": the adapter's system name beside its index
    int ethCorrection = 0;
    std::int16_t missedTracesMode = 0;
    std::int16_t bidirectionalMode = 0;
    std::int16_t remouteControlMode = 0;
    int sequences = 11;
    int reprate = 208;
    int combFile = 1;

    // Reads every value; a missing one keeps its default.
    void read(const SettingsStore& store);
    // Values written at exit, in their table order.
    void saveAtExit(SettingsStore& store) const;
    // Values written when the link options dialog is confirmed.
    void saveLinkOptions(SettingsStore& store) const;
    // The adapter the link opened ("Iface_index", "Iface_name"), written
    // when it differs from what was stored.
    void saveAdapterChoice(SettingsStore& store) const;
    // Values written when the special parameters dialog is confirmed.
    void saveSpecialParameters(SettingsStore& store) const;
};

// Positioning choices that share the store; read at the first view
// initialisation and by the positioning parameters dialog.
struct SerialSettings {
    int port = 0, baudrate = 0, bits = 4, parity = 2, stopBit = 0;
    // "Comm. Device": the device path beside the port index (a renamed USB
    // adapter, a pseudo-terminal); empty means the index alone chooses.
    std::string device = {};
};

struct PositioningSettings {
    int totalStation = 0; // "Settings"/"Total_Station"
    int gpsOnOff = 0;     // "Settings"/"GPS_ONOFF"
    SerialSettings ts{0, 6, 4, 2, 0};
    int tsSelect = 0;
    SerialSettings gps{0, 5, 4, 2, 0};
    int gpsProtocol = 1;
    int gpsOutputFormat = 0;

    void read(const SettingsStore& store);
    void save(SettingsStore& store) const;
};
