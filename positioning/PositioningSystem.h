#pragma once
// The program's positioning devices: the one serial port, the GPS receiver
// with its shared state and coordinate output, and the hook through which the
// total station is opened on the same port. ApplyPositioning closes both and
// opens the configured one.

#include "AppSettings.h"
#include "CSerialCommHelper.h"
#include "GpsPositionSource.h"
#include "GpsReceiver.h"
#include "GpsState.h"
#include "KGPSData.h"

#include <functional>
#include <string>

class PositioningSystem {
public:
    PositioningSystem();
    ~PositioningSystem();

    CSerialCommHelper& port() { return m_port; }
    GpsShared& gps() { return m_shared; }
    GpsReceiver& receiver() { return m_receiver; }
    KGPSData& gpsData() { return m_data; }
    GpsPositionSource& gpsSource() { return m_source; }

    // The total station's open/close on the shared port (false: close).
    using TotalStationOpener = std::function<void(bool open, const PositioningSettings&)>;
    void setTotalStationOpener(TotalStationOpener f) { m_tsOpen = std::move(f); }

    // Reads the centre from `centreFile` ("gps_local.csc" in the current
    // folder), 0, 0, 0 when it is not there.
    void loadCentre(const std::string& centreFile);
    // Closes GPS and total station, then opens the total station when
    // "Total_Station" is 1, else the GPS when "GPS_ONOFF" is 1. False when
    // the chosen port did not open (the source then reports no data).
    bool ApplyPositioning(const PositioningSettings& s);
    // The settings last applied.
    const PositioningSettings& applied() const { return m_applied; }
    bool gpsActive() const { return m_gpsOpen; }

private:
    CSerialCommHelper m_port;
    GpsShared m_shared;
    GpsReceiver m_receiver;
    KGPSData m_data;
    GpsPositionSource m_source;
    TotalStationOpener m_tsOpen;
    PositioningSettings m_applied;
    bool m_gpsOpen = false;
};
