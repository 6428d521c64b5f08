/*
 * Loads and stores slice settings as strings in one settings section. read keeps each field's
 * current value unless the stored text is a whole finite number within that field's range, or a
 * measure name that parses. save writes every field back, numbers in the shortest text that reads
 * back as the same double.
 */
#include "SliceSettings.h"

#include "SettingsStore.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool readNumber(const SettingsStore& s, const char* key, double& v, double lo, double hi)
{
    const std::string t = s.getString(SliceSettings::kSection, key, "");
    double x = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), x);
    // The whole text must be consumed: "0.5m" and an empty string are refused, leaving v as it
    // was.
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size() || !std::isfinite(x) || x < lo || x > hi)
        return false;
    v = x;
    return true;
}

std::string text(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
}

} // namespace

void SliceSettings::read(const SettingsStore& s)
{
    readNumber(s, "CellSize", cell, 0.001, 100.0);
    SliceMeasure m;
    if (parseSliceMeasure(s.getString(kSection, "Measure", ""), m))
        measure = m;
    readNumber(s, "WheelStartEast", wheel.startEast, -1e8, 1e8);
    readNumber(s, "WheelStartNorth", wheel.startNorth, -1e8, 1e8);
    readNumber(s, "WheelHeading", wheel.headingDeg, -360.0, 360.0);
    double cells = 0;
    // MaxCells is read as a double and truncated, so "2.5e6" is accepted.
    if (readNumber(s, "MaxCells", cells, 1.0, 1e10))
        maxCells = (long long)cells;
}

void SliceSettings::save(SettingsStore& s) const
{
    s.setString(kSection, "CellSize", text(cell));
    s.setString(kSection, "Measure", sliceMeasureName(measure));
    s.setString(kSection, "WheelStartEast", text(wheel.startEast));
    s.setString(kSection, "WheelStartNorth", text(wheel.startNorth));
    s.setString(kSection, "WheelHeading", text(wheel.headingDeg));
    s.setString(kSection, "MaxCells", std::to_string(maxCells));
}
