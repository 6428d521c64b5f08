#pragma once
// Plain records the map draws: geographic points, named polylines and the
// GPS fix as the map needs it.

#include <string>
#include <vector>

struct GeoPoint {
    double lat = 0; // decimal degrees, north positive
    double lon = 0; // decimal degrees, east positive
};

struct MapPolyline {
    std::string name;
    std::vector<GeoPoint> points;
};

struct MapWaypoint {
    std::string name;  // entry name in the map's list
    std::string label; // the point's own name, may be empty
    GeoPoint pos;
};

// One RMC fix as the map uses it (filled from the GPS reader's RMC record).
struct MapGpsFix {
    bool valid = false;         // RMC status "A"
    bool hasPosition = false;   // both coordinates present
    GeoPoint pos;
    bool hasCourse = false;
    double course = 0;          // degrees from true north
    bool hasSpeed = false;
    double speedKnots = 0;
};
