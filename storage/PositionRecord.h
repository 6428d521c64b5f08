#pragma once
// One position of the array: a continuous position from a receiver (trace
// number 0) or a position attached to a trace (trace number above 0).

#include <cstdint>

struct PositionRecord {
    std::int32_t traceNumber = 0;
    double north = 0, east = 0, height = 0; // metres
    std::int16_t gpsHour = 0, gpsMinute = 0, gpsSecond = 0, gpsMillisecond = 0, pcHour = 0, pcMinute = 0,
                 pcSecond = 0;
    std::int16_t fixQuality = 0;
};
