/*
 * Serves the shared GPS state, KGPSData and an optional GpsReceiver through the PositionSource
 * interface. Per-trace requests go straight to KGPSData::Write, and the reason texts come from the
 * receiver's port status and a locked snapshot of the shared fix state. openOutput hands the
 * profile writer and the current format to KGPSData before opening the file, then to the
 * receiver's position log; closeOutput undoes this in reverse order.
 */
#include "GpsPositionSource.h"

#include "GpsReceiver.h"
#include "GpsState.h"
#include "KGPSData.h"

#include <cstdio>

GpsPositionSource::GpsPositionSource(GpsShared& shared, KGPSData& data, GpsReceiver* receiver)
    : m_shared(shared), m_data(data), m_receiver(receiver)
{
}

void GpsPositionSource::setPositionWriter(ProfilePositions* w)
{
    // Kept so openOutput can hand it to KGPSData again at each start.
    m_writer = w;
    m_data.setPositionWriter(w);
}

double GpsPositionSource::requestPosition(int traceNumber, bool addToList)
{
    // Not forced: the third flag is the one closingPosition sets to accept a position that is not
    // new.
    return m_data.Write(traceNumber, addToList, false);
}

double GpsPositionSource::closingPosition(int traceNumber)
{
    // Forced: the position need not be new, only not older than the silence
    // limit (Write refuses those).
    return m_data.Write(traceNumber, true, true);
}

std::string GpsPositionSource::ReasonFor(int q, bool legal, bool atStart)
{
    // A legal quality up to 9 needs no reason; the named codes follow, and anything else, a legal
    // quality above 9 included, gets the line-of-sight text.
    if (q <= 9 && legal)
        return {};
    if (q == fixq::NoData)
        return "No data from GPS. Check cables, batteries.";
    if (q == fixq::NoFix)
        return "No stattelites. Check line of sight.";
    if (q == fixq::Simulation)
        return atStart ? "GPS is in simulation mode. Not possible to start measurement."
                       : "GPS is in simulation mode. Not possible to receive stop position.";
    return "No exact data from GPS. Check line of sight.";
}

std::string GpsPositionSource::PortReason(const std::string& problem)
{
    std::string t = "The GPS port is not open";
    if (!problem.empty())
        t += ": " + problem;
    return t + ". Check the cable and the port in Positioning Parameters; a receiver plugged in again is "
               "opened by itself.";
}

std::string GpsPositionSource::reasonText(bool atStart) const
{
    // No port, no data: say so rather than blame the sky.
    if (m_receiver && m_receiver->running() && !m_receiver->portOpen())
        return PortReason(m_receiver->portProblem());
    // Quality, legality and freshness are read together under the shared lock, so all three
    // describe the same moment.
    int q;
    bool legal, recent;
    {
        std::lock_guard g(m_shared.lock);
        q = m_shared.state.fixQuality;
        legal = m_shared.isLegalLocked(q);
        recent = m_shared.freshLocked();
    }
    // A legal fix that has gone stale counts as no data, so a fix from before the silence yields
    // the cables-and-batteries text.
    if (legal && !recent)
        q = fixq::NoData;
    return ReasonFor(q, legal && recent, atStart);
}

double GpsPositionSource::accumulatedDistance() const { return m_data.accumulatedDistance(); }

std::uint64_t GpsPositionSource::rejectedFixes() const { return m_data.rejected(); }

bool GpsPositionSource::readyForStart(std::string& message)
{
    // Only the local centre is checked here; the current fix quality does not block the start.
    if (!m_shared.centreCopy().isSet()) {
        message = kNoCentre;
        return false;
    }
    return true;
}

void GpsPositionSource::openOutput(const std::string& profilePath)
{
    // Writer and format are set again before Open at every start, so a format changed since the
    // last start is used.
    m_data.setPositionWriter(m_writer);
    if (m_format)
        m_data.setFormat(m_format());
    m_data.Open(profilePath);
    // From now on the receiver logs every accepted fix into the profile too.
    if (m_receiver)
        m_receiver->setPositionLog(m_writer);
}

void GpsPositionSource::closeOutput(bool deleteFile)
{
    // The receiver's log is detached before Close, so its thread stops appending to the writer
    // before the file is closed.
    if (m_receiver)
        m_receiver->setPositionLog(nullptr);
    // The path is copied before Close so the file can still be removed after it.
    const std::string path = m_data.path();
    m_data.Close();
    if (deleteFile && !path.empty())
        std::remove(path.c_str());
}
