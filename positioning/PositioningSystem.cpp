/*
 * Owns the shared serial port and the GPS pieces built on it, and switches between GPS and total
 * station, which use the same port.
 */
#include "PositioningSystem.h"

#include "LocalCentreFile.h"
#include "SerialPorts.h"

// Members are built in declaration order, so m_port and m_shared exist before the objects that
// take references to them.
PositioningSystem::PositioningSystem()
    : m_receiver(m_port, m_shared), m_data(m_shared), m_source(m_shared, m_data, &m_receiver)
{
}

PositioningSystem::~PositioningSystem()
{
    m_receiver.Open(false);
    if (m_tsOpen)
        m_tsOpen(false, m_applied);
}

void PositioningSystem::loadCentre(const std::string& centreFile)
{
    LocalCentre c;
    localcentre::Read(centreFile, c);
    m_shared.setCentre(c);
}

bool PositioningSystem::ApplyPositioning(const PositioningSettings& s)
{
    // Both devices close before m_applied changes, so the total station is closed with the
    // settings it was opened with.
    m_receiver.Open(false);
    m_gpsOpen = false;
    if (m_tsOpen)
        m_tsOpen(false, m_applied);
    m_applied = s;
    m_source.setEnabled(false);
    m_data.setFormat(s.gpsOutputFormat);
    if (s.totalStation == 1) {
        if (m_tsOpen)
            m_tsOpen(true, s);
        // Success is whether the shared port ended up open.
        return m_port.isOpen();
    }
    if (s.gpsOnOff != 1)
        return true;
    m_receiver.setProtocol(s.gpsProtocol == 0 ? GpsReceiver::Tsip : GpsReceiver::Nmea);
    m_shared.protocolDefaults(s.gpsProtocol == 0);
    const SerialOpenParams p = SerialParamsFrom(s.gps, 5, ListSerialPorts());
    const bool ok = m_receiver.Open(true, &p);
    m_gpsOpen = true;
    m_source.setEnabled(true);
    return ok;
}
