#pragma once
// The survey's coverage as the map draws it: every swath's outline, the
// antenna's track coloured by fix quality, the outlines of the gaps between
// swaths, and the areas the pane reports. All positions are geographic.

#include "MapTypes.h"

#include <string>
#include <utility>
#include <vector>

// The gap width setting, metres in the [geometry] section; absent or 0 means
// one channel spacing.
inline constexpr const char* kCoverageGapKey = "CoverageGapWidth";

enum class FixClass { FixedRtk, FloatRtk, Differential, Autonomous, None, TotalStation };

// GGA fix quality to its class: 4 fixed RTK, 5 float, 2 and 3 differential,
// 1 autonomous; everything else (no fix, dead reckoning, manual, simulation,
// checksum failure, no data) counts as none.
inline FixClass fixClassOf(int quality)
{
    switch (quality) {
    case 4: return FixClass::FixedRtk;
    case 5: return FixClass::FloatRtk;
    case 2:
    case 3: return FixClass::Differential;
    case 1: return FixClass::Autonomous;
    default: return FixClass::None;
    }
}

// Lower is better; a segment takes the worse class of its two ends.
inline int fixRank(FixClass c)
{
    switch (c) {
    case FixClass::TotalStation:
    case FixClass::FixedRtk: return 0;
    case FixClass::FloatRtk: return 1;
    case FixClass::Differential: return 2;
    case FixClass::Autonomous: return 3;
    case FixClass::None: return 4;
    }
    return 4;
}

struct MapCoverage {
    struct Swath {
        std::string name;
        bool live = false;              // the profile being measured
        std::vector<GeoPoint> outline;  // left edge forward, right edge back
        std::vector<GeoPoint> track;    // antenna positions in file order
        std::vector<FixClass> fix;      // one per track point
    };
    std::vector<Swath> swaths;
    // Gap outlines as separate edges, and the survey's outline.
    std::vector<std::pair<GeoPoint, GeoPoint>> gapEdges;
    std::vector<GeoPoint> surveyOutline;

    double coveredArea = 0;  // m²
    double overlapArea = 0;  // m², covered by two or more swaths
    double gapArea = 0;      // m², gaps wider than the setting inside the outline
    double outlineArea = 0;  // m²
    double widestGap = 0;    // m
    int gapCount = 0;
    double gapSetting = 0;   // m, the width above which a gap counts
    double gridCell = 0;     // m, the grid the areas were measured on
    // Profiles with positions that could not be placed on the map (GPS or
    // total-station positions without a local centre).
    int notPlaced = 0;

    bool empty() const { return swaths.empty(); }
};
