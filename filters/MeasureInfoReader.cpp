/*
 * Reads a profile header with CLineReader, one keyword after another in a fixed sequence, into a
 * MeasureInfo. The first missing keyword stops the read and returns false.
 */
#include "MeasureInfoReader.h"

#include "CLineReader.h"

bool ReadMeasureInfo(MeasureInfo& info, const std::string& path)
{
    CLineReader in(path);
    if (!in.IsOpen())
        return false;
    if (!in.ReadInt("SAMPLES", info.samples))
        return false;
    if (!in.ReadDouble("FREQUENCY", info.frequency))
        return false;
    int32_t distanceFlag = 0, timeFlag = 0;
    if (!in.ReadInt("DISTANCE FLAG", distanceFlag) || !in.ReadInt("TIME FLAG", timeFlag))
        return false;
    // When both flags are set, the distance flag wins. When both are zero, intervalKind and
    // interval keep the caller's values.
    if (distanceFlag) {
        info.intervalKind = 1;
        if (!in.ReadDouble("DISTANCE INTERVAL", info.interval))
            return false;
    } else if (timeFlag) {
        info.intervalKind = 0;
        if (!in.ReadDouble("TIME INTERVAL", info.interval))
            return false;
    }
    if (!in.ReadDouble("ANTENNA SEPARATION", info.antennaSeparation))
        return false;
    if (!in.ReadInt("LAST TRACE", info.traces))
        return false;
    // reserved is set only when every keyword was found.
    info.reserved = 0.0;
    return true;
}
