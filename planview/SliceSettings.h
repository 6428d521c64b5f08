#pragma once
// The plan view's settings (section "planview"): cell size, the trace value,
// the wheel-only line and the largest grid an export may make.

#include "PlanGeoref.h"
#include "TraceSlice.h"

class SettingsStore;

struct SliceSettings {
    static constexpr const char* kSection = "planview";

    double cell = 0.05; // m
    SliceMeasure measure = SliceMeasure::MeanAbsolute;
    WheelLine wheel;
    // 64 million cells: a 400 m x 400 m survey at 5 cm, 256 MB as float32.
    long long maxCells = 64LL * 1000 * 1000;

    // Missing or unreadable values keep their defaults.
    void read(const SettingsStore& store);
    void save(SettingsStore& store) const;
    bool operator==(const SliceSettings&) const = default;
};
