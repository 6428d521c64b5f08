/*
 * Decides whether the array stands still from positions not attached to a trace. They are kept in
 * a ring, and once 3 seconds have passed since the first one, the flag is set when they span at
 * most 5 cm north and east.
 */
#include "StandingStill.h"

#include <algorithm>

namespace {
constexpr double kStillRange = 0.05; // metres, north and east
constexpr int kStillSeconds = 3;
} // namespace

StandingStillWindow::StandingStillWindow() { m_points.resize(kCapacity); }

void StandingStillWindow::add(const PositionRecord& r)
{
    // A position attached to a trace is the only thing that clears the flag.
    if (r.traceNumber > 0) {
        m_started = false;
        m_count = 0;
        m_standingStill.store(false, std::memory_order_relaxed);
        return;
    }
    const int now = r.pcHour * 3600 + r.pcMinute * 60 + r.pcSecond;
    // The first position only sets the start time and is not stored.
    if (!m_started) {
        m_started = true;
        m_start = now;
        m_head = 0;
        m_count = 0;
        return;
    }
    if (m_count == kCapacity) {
        m_head = (m_head + 1) % kCapacity;
        --m_count;
    }
    m_points[(m_head + m_count) % kCapacity] = {r.north, r.east};
    ++m_count;

    int elapsed = now - m_start;
    // Example: start 86399 and now 1 give -86398, plus 86400 is 2.
    if (elapsed < 0) // past midnight
        elapsed += 24 * 3600;
    if (elapsed < kStillSeconds)
        return;
    double minN = m_points[m_head].north, maxN = minN;
    double minE = m_points[m_head].east, maxE = minE;
    for (std::size_t i = 1; i < m_count; ++i) {
        const Point& w = m_points[(m_head + i) % kCapacity];
        minN = std::min(minN, w.north);
        maxN = std::max(maxN, w.north);
        minE = std::min(minE, w.east);
        maxE = std::max(maxE, w.east);
    }
    if (maxN - minN <= kStillRange && maxE - minE <= kStillRange)
        m_standingStill.store(true, std::memory_order_relaxed);
    // Drops the oldest point after each check, so the window moves on by one position each call.
    m_head = (m_head + 1) % kCapacity;
    --m_count;
}
