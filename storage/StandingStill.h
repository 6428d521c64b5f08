#pragma once
// Whether the array stands still: the continuous positions (those not attached
// to a trace) of the last seconds all lie within a few centimetres north and
// east. A position attached to a trace means the array moves and starts over.

#include "PositionRecord.h"

#include <atomic>
#include <cstddef>
#include <vector>

class StandingStillWindow {
public:
    // Positions kept; past it the oldest goes.
    static constexpr std::size_t kCapacity = 4096;

    StandingStillWindow();

    // Not thread-safe: the caller serialises add(). No allocation.
    void add(const PositionRecord& r);
    // May be read from any thread.
    bool standingStill() const { return m_standingStill.load(std::memory_order_relaxed); }

private:
    struct Point {
        double north;
        double east;
    };

    bool m_started = false;
    int m_start = 0; // seconds of the day
    std::vector<Point> m_points; // a ring of the positions since the start
    std::size_t m_head = 0;      // oldest
    std::size_t m_count = 0;
    std::atomic<bool> m_standingStill{false};
};
