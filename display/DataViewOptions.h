#pragma once
// The "OPTIONS" dialog's fields: units, vertical scale, zero level and ground
// velocity, as the operator typed them, with the check that OK applies.

#include "RadargramScale.h"

#include <optional>
#include <string>

struct DataViewOptions {
    static constexpr int kMaxZeroLevel = kMaxRows - 1;
    static constexpr double kMaxVelocity = 300.0; // m/µs, the speed of light

    int metricUnits = 1;
    int depthScale = 0;
    std::string zeroLevel = "0";
    std::string groundVelocity = "100";

    static DataViewOptions From(const DisplayOptions& o);
    // The options to apply, or nothing when a field is not acceptable: the
    // zero level a whole number 0..2047, the velocity a number above 0 and
    // at most 300 m/µs (0 would turn the depth axis into one endless tick).
    std::optional<DisplayOptions> Apply(const DisplayOptions& current) const;
    // Why Apply refuses, empty when it accepts.
    std::string Problem() const;
};
