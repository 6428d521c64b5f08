/*
 * Waits for the array to stand still before reading the start and stop positions. Each tick of a
 * waiting alert asks the position source for a step, feeds it to a StillnessCheck and updates the
 * progress line; the alert ends once stillness is reported. A failed read leads to a retry
 * question at the start, or a stop-position alert at the stop, with the remote panel marked busy
 * meanwhile. endPoint extrapolates a forced stop's point from the wheel distance.
 */
#include "PositionCapture.h"

#include "MeasurementUi.h"
#include "PositionSource.h"
#include "RemotePanel.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

bool StillnessCheck::step(double s)
{
    // A negative step (no position) is ignored without touching the history, so gaps do not break
    // a run of short steps.
    if (s < 0)
        return false;
    m_last = s;
    // The current step and the two before it must all be short, and the initial 1000 values force
    // at least three accepted steps. E.g. interval 0.5 gives a threshold of 0.25, and steps 0.1,
    // 0.2, 0.1 end the wait on the third.
    if (s < m_threshold && m_s1 < m_threshold && m_s2 < m_threshold) {
        m_still = true;
        return true;
    }
    // Every step that does not finish shifts into the history, so one long step keeps the wait
    // going until three more short ones follow.
    m_s2 = m_s1;
    m_s1 = s;
    return false;
}

std::string PositionCapture::ProgressText(const StillnessCheck& still, double seconds, const std::string& reason)
{
    char criterion[160];
    std::snprintf(criterion, sizeof criterion,
                  "Waiting for the system to stand still: 3 position steps in a row shorter than %.3f m.",
                  still.threshold());
    std::string text = criterion;
    char now[160];
    // Before any accepted step, the source's reason is shown instead of the count.
    if (still.lastStep() < 0) {
        text += " No position received yet";
        if (!reason.empty())
            text += " (" + reason + ")";
        text += ".";
    } else {
        std::snprintf(now, sizeof now, " Now %d of 3 (last step %.3f m).", still.shortSteps(), still.lastStep());
        text += now;
    }
    // Whole seconds, rounded down.
    std::snprintf(now, sizeof now, " Waited %.0f s.", std::floor(seconds));
    return text + now;
}

MeasurementUi::WaitResult PositionCapture::wait(const std::string& text, double traceInterval,
                                                const std::function<void()>& extra, const std::function<int()>& trace,
                                                const std::function<bool()>& aborted, bool atStart)
{
    using Clock = std::chrono::steady_clock;
    StillnessCheck still(traceInterval);
    const auto begun = Clock::now();
    bool abandoned = false;
    // The abort is checked first on each tick, and abandoned records it, so the result is
    // Cancelled whatever the alert itself returns.
    const auto result = m_ui.waitingAlert(text, [&] {
        if (aborted && aborted()) {
            abandoned = true;
            return true;
        }
        // With a trace callback the position is requested for that trace; otherwise -1 is passed
        // with false.
        const double s = trace ? m_source.requestPosition(trace(), true) : m_source.requestPosition(-1, false);
        if (extra)
            extra();
        const bool done = still.step(s);
        const double waited = std::chrono::duration<double>(Clock::now() - begun).count();
        m_ui.waitingProgress(ProgressText(still, waited, still.lastStep() < 0 ? m_source.reasonText(atStart) : ""));
        return done;
    });
    if (abandoned)
        return MeasurementUi::WaitResult::Cancelled;
    return result;
}

bool PositionCapture::captureStart(double traceInterval, const std::function<void()>& whileWaiting)
{
    // Loops until the position is read or the operator declines. An inactive source needs no start
    // position and passes at once.
    for (;;) {
        if (!m_source.active())
            return true;
        const std::string text = "Caution! Start Position is being read. Trying to receive data from " +
                                 m_source.deviceName() +
                                 ". Do not move the system! This dialog will end automatically when the "
                                 "start-position will be received.";
        if (wait(text, traceInterval, whileWaiting, {}, {}, true) == MeasurementUi::WaitResult::Ok)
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

PositionCapture::Stop PositionCapture::captureStop(double traceInterval, const std::function<int()>& traceForStop,
                                                   const std::function<bool()>& aborted)
{
    if (!m_source.active())
        return Stop::Normal;
    const std::string text = "Caution! Stop Position is being read. Trying to receive data from " +
                             m_source.deviceName() +
                             ". Do not move the system! This dialog will end automatically when the "
                             "end-position will be received.";
    const auto first = wait(text, traceInterval, {}, traceForStop, aborted, false);
    // The abort is checked before the wait's result, so an aborted stop never reports a position.
    if (aborted && aborted())
        return Stop::Aborted;
    if (first == MeasurementUi::WaitResult::Ok)
        return Stop::Normal;
    // The remote stop button (or a second stop request) ends the waiting: the
    // operator wants the stop now, as a forced stop.
    if (first == MeasurementUi::WaitResult::Closed)
        return Stop::EndPoint;
    m_panel.busy();
    // The alert reruns the same wait on a retry. An abort during it closes the alert, since no
    // choice remains.
    const auto choice = m_ui.stopPositionAlert(m_source.reasonText(false), [&] {
        const auto r = wait(text, traceInterval, {}, traceForStop, aborted, false);
        if (aborted && aborted())
            m_ui.closeAlerts(); // nothing left to choose
        return r == MeasurementUi::WaitResult::Ok;
    });
    m_panel.free();
    if (aborted && aborted())
        return Stop::Aborted;
    switch (choice) {
    case MeasurementUi::StopChoice::Retried: return Stop::Normal;
    case MeasurementUi::StopChoice::Continue: return Stop::Continue;
    case MeasurementUi::StopChoice::ForceStop: return Stop::EndPoint;
    }
    // Reached only for a choice outside the three handled.
    return Stop::Continue;
}

std::optional<PositionRecord> PositionCapture::endPoint(const std::vector<PositionRecord>& positions,
                                                        double pathLength, double wheelDistance, int traceNumber)
{
    // The negated comparison also rejects a NaN distance.
    if (!(wheelDistance > pathLength) || positions.size() < 2)
        return std::nullopt;
    const PositionRecord& p1 = positions.back();
    const PositionRecord& p0 = positions[positions.size() - 2];
    PositionRecord r;
    const double dx = p1.north - p0.north, dy = p1.east - p0.east;
    const double h = std::hypot(dx, dy);
    if (h > 0) {
        // E.g. p0 = (0,0) and p1 = (3,4) as north/east, with path 10 and wheel 12: h = 5, k = 0.4,
        // and the end point is (4.2, 5.6).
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
    // If the local time cannot be had, the PC time fields keep their defaults.
    if (localtime_r(&now, &tm)) {
        r.pcHour = std::int16_t(tm.tm_hour);
        r.pcMinute = std::int16_t(tm.tm_min);
        r.pcSecond = std::int16_t(tm.tm_sec);
    }
    r.fixQuality = 10;
    return r;
}
