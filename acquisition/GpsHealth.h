#pragma once
// The receiver's state as the health strip shows it. Header only: used by the
// front ends that hold a receiver (they link the positioning library).

#include "GpsState.h"
#include "SurveyHealth.h"

#include <chrono>

inline HealthGps GpsHealthOf(const GpsShared& gps, std::chrono::steady_clock::time_point now)
{
    HealthGps h;
    h.attached = true;
    std::lock_guard g(gps.lock);
    const GpsState& s = gps.state;
    h.quality = s.fixQuality;
    h.satellites = s.satellites;
    h.hdop = s.hdop > 0 ? double(s.hdop) : -1.0;
    if (gps.fixTime != std::chrono::steady_clock::time_point{})
        h.age = std::chrono::duration<double>(now - gps.fixTime).count();
    // The operator's legal modes are the quality asked for.
    h.acceptable = gps.isLegalLocked(s.fixQuality);
    return h;
}
