#pragma once
// What Tools > "&Filter" hands the filter manager: the measurement record of
// the open profile and the traces the view shows, as one 16-bit block.

#include "filters.h"

#include <cstdint>
#include <vector>

class CProfile;
class CProfileSet;

// The record of a profile: samples, frequency, antenna separation, interval
// and its kind (1 for a time interval, as the profile's trigger mode says).
MeasureInfo MeasureInfoOf(const CProfile& p);

// The first `count` traces of the displayed channel's recent traces (all of
// them when count < 0), trace after trace; info.traces becomes their number.
// Empty when the profile is closed or holds no traces.
std::vector<std::int16_t> FilterPreviewBlock(const CProfileSet& set, int count, MeasureInfo& info);
