#include "PositionCapture.h"

#include "MeasurementUi.h"
#include "PositionSource.h"
#include "RemotePanel.h"

#include <cmath>
#include <ctime>

bool StillnessCheck::step(double s)
{
    if (s < 0)
        return false;
    if (s < m_threshold && m_s1 < m_threshold && m_s2 < m_threshold)
        return true;
    m_s2 = m_s1;
    m_s1 = s;
    return false;
}

bool PositionCapture::wait(const std::string& text, double traceInterval, const std::function<void()>& extra,
                           const std::function<int()>& trace)
{
    StillnessCheck still(traceInterval);
    const auto result = m_ui.waitingAlert(text, [&] {
        const double s = trace ? m_source.requestPosition(trace(), true) : m_source.requestPosition(-1, false);
        if (extra)
            extra();
        return still.step(s);
    });
    return result == MeasurementUi::WaitResult::Ok;
}

bool PositionCapture::captureStart(double traceInterval, const std::function<void()>& whileWaiting)
{
    for (;;) {
        if (!m_source.active())
            return true;
        const std::string text = "Caution! Start Position is being read. Trying to receive data from " +
                                 m_source.deviceName() +
                                 ". Do not move the system! This dialog will end automatically when the "
                                 "start-position will be received.";
        if (wait(text, traceInterval, whileWaiting, {}))
            return true;
        std::string q = "Start position could not be read!";
        const std::string reason = m_source.reasonText(true);
        if (!reason.empty())
            q += " " + reason;
        m_panel.busy();
        const bool again = m_ui.question(q, "Press \"YES\"(Enter) to continue receiving start position and "
                                            "\"NO\"(Escape) to cancel this measurement.");
        m_panel.free();
        if (!again)
            return false;
    }
}

PositionCapture::Stop PositionCapture::captureStop(double traceInterval, const std::function<int()>& traceForStop)
{
    if (!m_source.active())
        return Stop::Normal;
    const std::string text = "Caution! Stop Position is being read. Trying to receive data from " +
                             m_source.deviceName() +
                             ". Do not move the system! This dialog will end automatically when the "
                             "end-position will be received.";
    if (wait(text, traceInterval, {}, traceForStop))
        return Stop::Normal;
    m_panel.busy();
    const auto choice = m_ui.stopPositionAlert(m_source.reasonText(false),
                                               [&] { return wait(text, traceInterval, {}, traceForStop); });
    m_panel.free();
    switch (choice) {
    case MeasurementUi::StopChoice::Retried: return Stop::Normal;
    case MeasurementUi::StopChoice::Continue: return Stop::Continue;
    case MeasurementUi::StopChoice::ForceStop: return Stop::EndPoint;
    }
    return Stop::Continue;
}

std::optional<PositionRecord> PositionCapture::endPoint(const std::vector<PositionRecord>& positions,
                                                        double pathLength, double wheelDistance, int traceNumber)
{
    if (!(wheelDistance > pathLength) || positions.size() < 2)
        return std::nullopt;
    const PositionRecord& p1 = positions.back();
    const PositionRecord& p0 = positions[positions.size() - 2];
    PositionRecord r;
    const double dx = p1.north - p0.north, dy = p1.east - p0.east;
    const double h = std::hypot(dx, dy);
    if (h > 0) {
        const double k = (wheelDistance - pathLength) / h;
        r.north = p1.north + k * dx;
        r.east = p1.east + k * dy;
    } else {
        r.north = p0.north;
        r.east = p0.east;
    }
    r.height = p1.height;
    r.traceNumber = traceNumber;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm)) {
        r.pcHour = std::int16_t(tm.tm_hour);
        r.pcMinute = std::int16_t(tm.tm_min);
        r.pcSecond = std::int16_t(tm.tm_sec);
    }
    r.fixQuality = 10;
    return r;
}
