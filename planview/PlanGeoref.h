#pragma once
// Where every channel's trace of a stored or growing profile lies in the
// projected coordinates of a survey: UTM for GPS positions (the zone of the
// first GPS profile, kept for the whole survey), the total station's own
// east/north, or for wheel-only profiles a straight line from a start point
// along a heading. The antenna's track is interpolated by trace number, and
// each channel is placed by the array geometry.

#include "ArrayGeometry.h"
#include "GpsState.h"
#include "PositionRecord.h"
#include "ProfileGeoref.h"

#include <string>
#include <vector>

struct PlanCrs {
    enum class Kind { None, Utm, Local };
    Kind kind = Kind::None;
    int zone = 0;       // UTM 1..60
    bool south = false; // UTM southern hemisphere

    // 326nn or 327nn for UTM, 0 otherwise.
    int epsg() const { return kind == Kind::Utm ? (south ? 32700 : 32600) + zone : 0; }
    // "EPSG:32632", "local" or "none".
    std::string name() const;
    // "WGS 84 / UTM zone 32N", "local metres east/north" or "none".
    std::string description() const;
    bool operator==(const PlanCrs&) const = default;
};

// The straight line of a profile measured by the wheel alone.
struct WheelLine {
    double startEast = 0.0;  // m, of the array's reference point at trace 1
    double startNorth = 0.0;
    double headingDeg = 0.0; // clockwise from north
    bool operator==(const WheelLine&) const = default;
};

class PlanGeoref {
public:
    enum class Source { None, Gps, TotalStation, Wheel };

    // What a profile's stored positions are: GPS fixes (qualities below 10),
    // total-station positions (10) or the wheel's straight line (11, or none
    // at all for a profile triggered by distance).
    static Source sourceOf(const std::vector<PositionRecord>& positions, bool distanceTriggered);
    // The coordinate system a profile with these positions gives: UTM needs a
    // local centre to turn the GPS offsets back into latitude and longitude.
    static PlanCrs crsFor(Source source, const LocalCentre& centre);

    PlanGeoref() = default;
    // `crs` is the survey's; a profile that cannot be put into it is invalid
    // and `error()` says why. `interval` is the wheel's metres per trace.
    PlanGeoref(const std::vector<PositionRecord>& positions, const LocalCentre& centre, const ArrayGeometry& geometry,
               const PlanCrs& crs, bool distanceTriggered, double interval, const WheelLine& wheel);

    bool valid() const { return m_valid; }
    const std::string& error() const { return m_error; }
    Source source() const { return m_source; }
    const ArrayGeometry& geometry() const { return m_geometry; }

    // True where the trace has a place: between the first and the last fix
    // (a trace past the last fix waits for the next), always on the wheel line.
    bool placed(double trace) const;
    // The last trace number with a place (0: none yet; the wheel: unlimited).
    double lastPlaced() const;

    // Metres between neighbouring traces along the track: the wheel's
    // interval, or the path between the first and last fix over their traces
    // (0 while that is unknown).
    double traceStep() const;

    // The array's reference point and heading (radians clockwise from grid
    // north) at a 1-based trace number, which may lie between fixes.
    PlanPoint reference(double trace) const;
    double heading(double trace) const;
    // Channel midpoint at the trace; the reference point for an unknown channel.
    PlanPoint channel(int channel, double trace) const;
    // The same for every channel at once, cheaper for a whole row of traces.
    void channels(double trace, std::vector<PlanPoint>& out) const;

    // Adds newly attached positions of a profile still being measured (GPS
    // offsets or total-station coordinates; wheel profiles need none).
    void addPositions(const std::vector<PositionRecord>& more);

private:
    bool project(const PositionRecord& in, PositionRecord& out) const;
    void rebuild();

    Source m_source = Source::None;
    PlanCrs m_crs;
    LocalCentre m_centre;
    ArrayGeometry m_geometry;
    WheelLine m_wheel;
    double m_interval = 0.0;
    std::vector<PositionRecord> m_projected; // antenna positions in the survey's system
    ProfileGeoref m_track;                   // interpolates m_projected
    ProfileGeoref m_local;                   // the GPS offsets' inverse projection
    bool m_valid = false;
    std::string m_error;
};
