/*
 * Moves values between the stored positioning settings and the dialog's fields. open loads the
 * source, its serial settings and the local centre and takes a snapshot. apply writes the fields
 * back, creates the centre file for GPS when it is missing, and asks the environment to reopen the
 * sources when the source or a compared field differs from that snapshot.
 */
#include "PositioningParamsLogic.h"

#include "LocalCentreFile.h"
#include "SettingsStore.h"

#include <filesystem>

void PositioningParamsLogic::loadLists()
{
    // With no source the serial fields stay as they were; protocol, output format and station type
    // are always reloaded, so switching modes drops unapplied edits to them.
    if (mode == Mode::Gps)
        serial = m_settings.gps;
    else if (mode == Mode::TotalStation)
        serial = m_settings.ts;
    protocol = m_settings.gpsProtocol;
    outputFormat = m_settings.gpsOutputFormat;
    tsSelect = m_settings.tsSelect;
}

void PositioningParamsLogic::open()
{
    const bool gps = m_settings.gpsOnOff == 1, ts = m_settings.totalStation == 1;
    // Both stored: the dialog shows GPS (the program opens the total station).
    mode = gps ? Mode::Gps : ts ? Mode::TotalStation : Mode::None;
    // Set before loadLists so that with no source the serial fields show the GPS settings.
    serial = m_settings.gps;
    loadLists();
    LocalCentre c;
    // A missing or unreadable centre file still hands a zeroed centre to the environment.
    if (localcentre::Read(m_centreFile, c)) {
        m_env.setCentre(c);
    } else {
        c = {};
        m_env.setCentre(c);
    }
    lat = c.latitude;
    lon = c.longitude;
    alt = c.altitude;
    m_snapshot = snapshot();
}

void PositioningParamsLogic::chooseMode(Mode m)
{
    mode = m;
    loadLists();
}

void PositioningParamsLogic::setCentreButton()
{
    // Checks the stored flag, so choosing GPS in the dialog is not enough until it has been
    // applied.
    if (m_settings.gpsOnOff != 1) {
        lat = lon = alt = 0;
        m_env.message(kGpsOff);
        return;
    }
    LocalCentre c;
    // An existing centre file wins over the live position; this button never writes the file,
    // apply creates it only when missing.
    if (localcentre::Read(m_centreFile, c)) {
        lat = c.latitude;
        lon = c.longitude;
        alt = c.altitude;
        m_env.setCentre(c);
        m_env.message(kFileExists);
        return;
    }
    const auto p = m_env.legalGpsPosition();
    lat = p ? p->latitude : 0;
    lon = p ? p->longitude : 0;
    alt = p ? p->altitude : 0;
    // A real position at exactly 0, 0, 0 also brings this message.
    if (lat == 0 && lon == 0 && alt == 0)
        m_env.message(kNoCoordinates);
}

bool PositioningParamsLogic::differs(const Snapshot& a) const
{
    const auto& s = serial;
    const auto& o = a.serial;
    // outputFormat is not compared, so changing only the output format is saved but does not
    // reopen the sources.
    return a.mode != mode || s.port != o.port || s.device != o.device || s.baudrate != o.baudrate ||
           s.bits != o.bits || s.parity != o.parity || s.stopBit != o.stopBit || a.protocol != protocol ||
           a.tsSelect != tsSelect;
}

bool PositioningParamsLogic::apply()
{
    if (isMeasuring())
        return false;
    // Read before the settings are overwritten so a change of source can be detected below.
    const bool gpsWas = m_settings.gpsOnOff == 1, tsWas = m_settings.totalStation == 1;
    // Only the chosen source's settings are written; the other source keeps its stored values.
    if (mode == Mode::Gps) {
        m_settings.gps = serial;
        m_settings.gpsProtocol = protocol;
        m_settings.gpsOutputFormat = outputFormat;
    } else if (mode == Mode::TotalStation) {
        m_settings.ts = serial;
        m_settings.tsSelect = tsSelect;
    }
    // At most one flag ends up set: both stored as 1 open as GPS, and applying clears the total
    // station flag, which counts as a mode change and reopens even with no field edited.
    m_settings.gpsOnOff = mode == Mode::Gps ? 1 : 0;
    m_settings.totalStation = mode == Mode::TotalStation ? 1 : 0;
    m_settings.save(m_store);

    if (mode == Mode::Gps && !std::filesystem::exists(m_centreFile)) {
        const LocalCentre c{lat, lon, alt};
        switch (localcentre::Create(m_centreFile, c)) {
        case localcentre::CreateResult::Written: m_env.setCentre(c); break;
        case localcentre::CreateResult::CannotCreate: m_env.message(kCannotCreate); break;
        default: break;
        }
    }

    const bool modeChanged = gpsWas != (m_settings.gpsOnOff == 1) || tsWas != (m_settings.totalStation == 1);
    if (modeChanged || differs(m_snapshot)) {
        m_env.applyPositioning();
        // The snapshot is refreshed only after a reopen, so later applies compare with what was
        // last opened.
        m_snapshot = snapshot();
        return true;
    }
    return false;
}

const std::vector<std::string>& PositioningParamsLogic::baudTexts()
{
    // Built once on first call and returned by reference, so the order of entries stays the same
    // between calls.
    static const std::vector<std::string> v{"110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",  "14400",
                                            "19200", "38400", "56000", "57600", "115200", "128000", "256000"};
    return v;
}
const std::vector<std::string>& PositioningParamsLogic::parityTexts()
{
    static const std::vector<std::string> v{"E", "M", "N", "O", "S"};
    return v;
}
const std::vector<std::string>& PositioningParamsLogic::dataBitsTexts()
{
    static const std::vector<std::string> v{"4", "5", "6", "7", "8"};
    return v;
}
const std::vector<std::string>& PositioningParamsLogic::stopBitsTexts()
{
    static const std::vector<std::string> v{"1", "1.5", "2"};
    return v;
}
const std::vector<std::string>& PositioningParamsLogic::outputFormatTexts()
{
    static const std::vector<std::string> v{"Geovant Standard (*.cor)", "WSKTRANS (*.fri)", "UTM coordinates (*.utm)"};
    return v;
}
const std::vector<std::string>& PositioningParamsLogic::protocolTexts()
{
    static const std::vector<std::string> v{"TSIP", "NMEA"};
    return v;
}
const std::vector<std::string>& PositioningParamsLogic::stationTexts()
{
    static const std::vector<std::string> v{"Trimble", "Leica", "Topcon"};
    return v;
}

const std::vector<std::string>& FixModesLogic::boxTexts()
{
    static const std::vector<std::string> v{" 1 - GPS Fix (SPS)",
                                            " 2 - DGPS Fix",
                                            " 3 - PPS Fix",
                                            " 4 - RTK (Real Time Kinematic)",
                                            " 5 - Float RTK",
                                            " 6 - Estimated (dead reckoning)",
                                            " 7 - Manual input mode",
                                            " 8 - Simulation mode"};
    return v;
}

void FixModesLogic::load(const GpsShared& g)
{
    std::lock_guard lock(g.lock);
    // Quality q is held at legalFix[q] and in box q-1; legalFix[0] is neither read nor written.
    for (int q = 1; q <= 8; ++q)
        boxes[std::size_t(q - 1)] = g.legalFix[std::size_t(q)] != 0;
}

void FixModesLogic::store(GpsShared& g) const
{
    std::lock_guard lock(g.lock);
    for (int q = 1; q <= 8; ++q)
        g.legalFix[std::size_t(q)] = boxes[std::size_t(q - 1)] ? 1 : 0;
    // Set on every store, even when no box changed.
    g.legalFixChosen = true;
}
