#pragma once
// Geodetic conversions on the WGS-84 ellipsoid: local plane offsets from the
// local centre, and UTM.

#include <string>

namespace geo {

constexpr double kDegToRad = 0.017453292519943334;
constexpr double kRadToDeg = 57.295779513082195;

struct Ellipsoid {
    const char* name;
    double equatorialRadius; // metres
    double eccentricitySquared;
};
// The named reference ellipsoids; the program always takes "WGS-84".
const Ellipsoid* findEllipsoid(const std::string& name);
const Ellipsoid& wgs84();

struct Offsets {
    double north = 0, east = 0;
};
// Metres north and east of the centre for latitude/longitude differences in
// degrees, on the plane tangent at the centre latitude lat0.
Offsets LocalOffsets(double lat0, double dLat, double dLon, const Ellipsoid& e = wgs84());
struct Degrees {
    double lat = 0, lon = 0;
};
// The inverse: the latitude and longitude `north` and `east` metres from the
// centre (lat0, lon0) on the same plane.
Degrees FromLocalOffsets(double lat0, double lon0, double north, double east, const Ellipsoid& e = wgs84());

struct Utm {
    double northing = 0, easting = 0;
    int zone = 0;
    char letter = 'Z';
    std::string zoneText; // "%d%c"
};
Utm ToUtm(double lat, double lon, const Ellipsoid& e = wgs84());
// The same in a given zone (1-60), for points of one survey that straddle a
// zone border; the northing is that of the point's own hemisphere.
Utm ToUtmInZone(double lat, double lon, int zone, const Ellipsoid& e = wgs84());
// The latitude band letter ("Z" outside -80..84).
char UtmLetter(double lat);

} // namespace geo
