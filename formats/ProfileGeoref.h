#pragma once
// Where a trace of a channel lay on the ground: the profile's trace positions
// (PROFILE.cpss), interpolated between the traces that carry one, turned by
// the direction of travel onto each channel's place in the array, and given
// as local metres, projected coordinates and, for GPS profiles with a local
// centre, WGS 84 degrees.
#include "ArrayGeometry.h"
#include "GpsState.h"
#include "PositionRecord.h"

#include <optional>
#include <string>
#include <vector>

class CProfileSet;
class ChannelOrderTable;

struct PlanXY {
    double east = 0, north = 0;
};

// A channel's midpoint relative to the array's reference point (metres,
// right across and forward along the direction of travel), and its
// transmitter and receiver element numbers (0 when unknown).
struct ChannelOffset {
    double right = 0, forward = 0;
    int transmitter = 0, receiver = 0;
};

// Element spacing across the array of the default geometry.
inline constexpr double kElementSpacing = ArrayGeometrySettings{}.elementSpacing;

// Every channel's offset as the array geometry places it from the profile's
// channel order and the geometry settings: the order's X (right) and Y
// (forward) shifts where any row has one, otherwise the midpoint of the pair
// its configuration names. Channels without a row sit at the reference point.
std::vector<ChannelOffset> ChannelOffsetsFromOrder(const ChannelOrderTable* order, int channels,
                                                   const ArrayGeometrySettings& geometry = {});

class ProfileGeoref {
public:
    ProfileGeoref() = default;
    ProfileGeoref(std::vector<PositionRecord> positions, std::vector<ChannelOffset> offsets, LocalCentre centre,
                  double traceSpacing, double elementSpacing = kElementSpacing);

    // The stored profile's positions (already read by OpenExisting), its order
    // placed by the array geometry, and the local centre of
    // FOLDER/gps_local.csc.
    static ProfileGeoref forProfile(const CProfileSet& set, const ChannelOrderTable* order,
                                    const ArrayGeometrySettings& geometry = {});

    bool hasPositions() const { return !m_positions.empty(); }
    // GPS positions (fix qualities below 10) and a local centre: latitude and
    // longitude can be given, and projected coordinates are UTM.
    bool geographic() const { return m_geographic; }
    int channelCount() const { return int(m_offsets.size()); }
    const ChannelOffset& offset(int channel) const;

    // The array's reference point at 1-based trace number `trace`.
    PlanXY reference(double trace) const;
    // Direction of travel, radians clockwise from north (0 without positions).
    double heading(double trace) const;
    // A point `right` / `forward` metres from the reference point.
    PlanXY at(double trace, double right, double forward) const;
    PlanXY midpoint(double trace, int channel) const;
    PlanXY transmitter(double trace, int channel) const;
    PlanXY receiver(double trace, int channel) const;
    // Metres along the path of the reference point from trace 1; without
    // positions (trace - 1) x the trace spacing.
    double distance(double trace) const;

    struct Projected {
        double easting = 0, northing = 0;
    };
    // UTM for geographic profiles, otherwise the local east/north.
    Projected project(PlanXY p) const;
    std::optional<std::pair<double, double>> latLon(PlanXY p) const; // latitude, longitude
    // "UTM zone 32V, WGS 84", "local metres east/north" or "none".
    std::string coordinateSystem() const;
    // The reference point's positions, one per trace that has one.
    const std::vector<PositionRecord>& positions() const { return m_positions; }

private:
    std::vector<PositionRecord> m_positions; // ascending trace numbers, one each
    std::vector<double> m_path;              // path length at each position
    std::vector<ChannelOffset> m_offsets;
    LocalCentre m_centre;
    double m_spacing = 0;
    double m_elementSpacing = kElementSpacing;
    bool m_geographic = false;
};
