/*
 * Moves AppSettings and PositioningSettings to and from a SettingsStore. Each read passes the
 * field's current value as the default, so a key absent from the store leaves what the struct
 * already held. Each save writes its own subset of keys and ends with flush. The AppSettings
 * values live in the section named by kSection; the positioning values live in "Settings", "TS
 * Set" and "GPS Set".
 */
#include "AppSettings.h"

#include "SettingsStore.h"

#include <cstring>
#include <vector>

namespace {
// A namespace-scope copy of kSection, built at static initialisation and shared by every call
// below.
const std::string S = AppSettings::kSection;
}

void AppSettings::read(const SettingsStore& st)
{
    currentDir = st.getString(S, "CurrentDir", currentDir);
    defaultFileName = st.getString(S, "Default file name", defaultFileName);
    metric = st.getInt(S, "metric", metric);
    scale = st.getInt(S, "scale", scale);
    beeper = st.getInt(S, "beeper", beeper);
    // A shorter stored value replaces only as many bytes as it has.
    if (auto v = st.getBinary(S, "velocity")) {
        // Copies the shorter of the stored length and sizeof velocity, so a longer stored value is
        // cut to the float's size.
        const std::size_t n = v->size() < sizeof velocity ? v->size() : sizeof velocity;
        if (n > 0) // an empty value has no data pointer to copy from
            std::memcpy(&velocity, v->data(), n);
    }
    // getInt returns int and the cast keeps the low 16 bits, so a stored 70000 reads back as 4464.
    ifaceIndex = static_cast<std::int16_t>(st.getInt(S, "Iface_index", ifaceIndex));
    ifaceName = st.getString(S, "Iface_name", ifaceName);
    ethCorrection = st.getInt(S, "eth_correction", ethCorrection);
    missedTracesMode = static_cast<std::int16_t>(st.getInt(S, "missed_traces_mode", missedTracesMode));
    bidirectionalMode = static_cast<std::int16_t>(st.getInt(S, "bidirectional_mode", bidirectionalMode));
    remouteControlMode = static_cast<std::int16_t>(st.getInt(S, "remoute_control_mode", remouteControlMode));
    sequences = st.getInt(S, "sequences", sequences);
    reprate = st.getInt(S, "reprate", reprate);
    combFile = st.getInt(S, "comb_file", combFile);
}

void AppSettings::saveAtExit(SettingsStore& st) const
{
    st.setString(S, "CurrentDir", currentDir);
    st.setString(S, "Default file name", defaultFileName);
    st.setInt(S, "metric", metric);
    st.setInt(S, "scale", scale);
    st.setInt(S, "beeper", beeper);
    // The float is written as its raw in-memory bytes, the same layout that read copies back.
    std::vector<std::uint8_t> bytes(sizeof velocity);
    std::memcpy(bytes.data(), &velocity, sizeof velocity);
    st.setBinary(S, "velocity", bytes);
    st.setInt(S, "Iface_index", ifaceIndex);
    st.setString(S, "Iface_name", ifaceName);
    st.setInt(S, "eth_correction", ethCorrection);
    st.setInt(S, "missed_traces_mode", missedTracesMode);
    st.setInt(S, "bidirectional_mode", bidirectionalMode);
    st.setInt(S, "remoute_control_mode", remouteControlMode);
    // sequences, reprate and comb_file are not written here; saveSpecialParameters writes them.
    st.flush();
}

void AppSettings::saveLinkOptions(SettingsStore& st) const
{
    st.setString(S, "CurrentDir", currentDir);
    st.setInt(S, "Iface_index", ifaceIndex);
    st.setString(S, "Iface_name", ifaceName);
    st.setInt(S, "eth_correction", ethCorrection);
    st.flush();
}

void AppSettings::saveAdapterChoice(SettingsStore& st) const
{
    // Only the two adapter keys are written, so every other stored value stays as it was.
    st.setInt(S, "Iface_index", ifaceIndex);
    st.setString(S, "Iface_name", ifaceName);
    st.flush();
}

void AppSettings::saveSpecialParameters(SettingsStore& st) const
{
    st.setInt(S, "sequences", sequences);
    st.setInt(S, "reprate", reprate);
    st.setInt(S, "comb_file", combFile);
    st.flush();
}

namespace {

void readSerial(const SettingsStore& st, const std::string& section, SerialSettings& s)
{
    // Each field uses its current value as the default, so the struct's initialisers survive a
    // missing key; ts and gps start from different baud rates.
    s.port = st.getInt(section, "Comm. Port", s.port);
    s.baudrate = st.getInt(section, "Baudrate", s.baudrate);
    s.bits = st.getInt(section, "Number of bits", s.bits);
    s.parity = st.getInt(section, "Parity", s.parity);
    s.stopBit = st.getInt(section, "Stop bit", s.stopBit);
    s.device = st.getString(section, "Comm. Device", s.device);
}

void saveSerial(SettingsStore& st, const std::string& section, const SerialSettings& s)
{
    st.setInt(section, "Comm. Port", s.port);
    st.setInt(section, "Baudrate", s.baudrate);
    st.setInt(section, "Number of bits", s.bits);
    st.setInt(section, "Parity", s.parity);
    st.setInt(section, "Stop bit", s.stopBit);
    st.setString(section, "Comm. Device", s.device);
}

} // namespace

void PositioningSettings::read(const SettingsStore& st)
{
    // The TS and GPS blocks use the same serial key names and differ only in their section.
    totalStation = st.getInt("Settings", "Total_Station", totalStation);
    gpsOnOff = st.getInt("Settings", "GPS_ONOFF", gpsOnOff);
    readSerial(st, "TS Set", ts);
    tsSelect = st.getInt("TS Set", "TS Select", tsSelect);
    readSerial(st, "GPS Set", gps);
    gpsProtocol = st.getInt("GPS Set", "Protocol", gpsProtocol);
    gpsOutputFormat = st.getInt("GPS Set", "Output format", gpsOutputFormat);
}

void PositioningSettings::save(SettingsStore& st) const
{
    st.setInt("Settings", "Total_Station", totalStation);
    st.setInt("Settings", "GPS_ONOFF", gpsOnOff);
    saveSerial(st, "TS Set", ts);
    st.setInt("TS Set", "TS Select", tsSelect);
    saveSerial(st, "GPS Set", gps);
    st.setInt("GPS Set", "Protocol", gpsProtocol);
    st.setInt("GPS Set", "Output format", gpsOutputFormat);
    st.flush();
}
