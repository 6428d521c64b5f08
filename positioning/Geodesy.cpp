/*
 * Converts between latitude/longitude and metres on a local plane around a centre, and projects
 * latitude/longitude to UTM, on an ellipsoid from a fixed table searched by name. LocalOffsets and
 * FromLocalOffsets use the same two radii of curvature at the centre latitude, so one undoes the
 * other for that latitude. ToUtm only chooses the zone and passes the work to ToUtmInZone, which
 * evaluates the transverse Mercator series. Non-finite input, or a zone outside 1..60, gives zero
 * coordinates with zone text "0Z".
 */
#include "Geodesy.h"

#include <cmath>
#include <cstdio>

namespace geo {

namespace {

// e² of WGS-84 is kept at the value of the program's original table.
constexpr Ellipsoid kEllipsoids[] = {
    {"Airy", 6377563, 0.00667054},
    {"Australian National", 6378160, 0.006694542},
    {"Bessel 1841", 6377397, 0.006674372},
    {"Clarke 1866", 6378206, 0.006768658},
    {"Clarke 1880", 6378249, 0.006803511},
    {"GRS 1980", 6378137, 0.00669438},
    {"International", 6378388, 0.00672267},
    {"WGS-72", 6378135, 0.006694318},
    {"WGS-84", 6378137, 0.00669438},
};

} // namespace

// Exact name match; an unknown name returns nullptr, which the caller has to check.
const Ellipsoid* findEllipsoid(const std::string& name)
{
    for (const auto& e : kEllipsoids)
        if (name == e.name)
            return &e;
    return nullptr;
}

const Ellipsoid& wgs84() { return *findEllipsoid("WGS-84"); }

Offsets LocalOffsets(double lat0, double dLat, double dLon, const Ellipsoid& e)
{
    const double a = e.equatorialRadius, e2 = e.eccentricitySquared;
    const double p = lat0 * kDegToRad;
    const double s = std::sin(p);
    const double w = 1.0 - e2 * s * s;
    Offsets o;
    // Meridian radius a(1-e²)/w^1.5 times the latitude difference in radians: at the equator on
    // WGS-84 that radius is about 6335439 m, so 0.00001° north gives about 1.106 m.
    o.north = a * (1.0 - e2) / std::sqrt(w * w * w) * (dLat * kDegToRad);
    // Parallel radius cos(lat0)·a/√w times the longitude difference; at 60° it is half the
    // prime-vertical radius.
    o.east = std::cos(p) * a / std::sqrt(w) * (dLon * kDegToRad);
    return o;
}

Degrees FromLocalOffsets(double lat0, double lon0, double north, double east, const Ellipsoid& e)
{
    const double a = e.equatorialRadius, e2 = e.eccentricitySquared;
    const double p = lat0 * kDegToRad;
    const double s = std::sin(p);
    const double w = 1.0 - e2 * s * s;
    const double meridian = a * (1.0 - e2) / std::sqrt(w * w * w);
    const double parallel = std::cos(p) * a / std::sqrt(w);
    Degrees d;
    d.lat = lat0 + north / meridian * kRadToDeg;
    // A zero parallel radius leaves the longitude at lon0 instead of dividing by zero.
    d.lon = parallel != 0 ? lon0 + east / parallel * kRadToDeg : lon0;
    return d;
}

// Latitudes 72..84 share the single 12-degree band X; above 84, below -80 or NaN fall through to
// 'Z'.
char UtmLetter(double lat)
{
    if (lat <= 84 && lat >= 72)
        return 'X';
    if (lat < 72 && lat >= -80) {
        static const char bands[] = "CDEFGHJKLMNPQRSTUVW"; // from -80 upward, 8 degrees each
        // For 50° the index is floor(130/8) = 16, band 'U'; the clamp keeps latitudes just under
        // 72 on 'W'.
        const int i = int(std::floor((lat + 80.0) / 8.0));
        return bands[i < 0 ? 0 : i > 18 ? 18 : i];
    }
    return 'Z';
}

Utm ToUtm(double lat, double lon, const Ellipsoid& el)
{
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
        Utm bad;
        bad.zoneText = "0Z";
        return bad;
    }
    // Wraps a longitude east of 180 back: 190 becomes -170, and 180 becomes -180, which lands in
    // zone 1.
    const double L = (lon + 180.0) - 360.0 * std::trunc((lon + 180.0) / 360.0) - 180.0;
    // Six-degree zones counted from -180: L = 13.4 gives trunc(193.4/6)+1 = 33.
    int zone = int(std::trunc((L + 180.0) / 6.0)) + 1;
    if (lat >= 56.0 && lat < 64.0 && L >= 3.0 && L < 12.0)
        zone = 32;
    if (lat >= 72.0 && lat < 84.0) {
        if (L >= 0.0 && L < 9.0)
            zone = 31;
        else if (L >= 9.0 && L < 21.0)
            zone = 33;
        else if (L >= 21.0 && L < 33.0)
            zone = 35;
        else if (L >= 33.0 && L < 42.0)
            zone = 37;
    }
    return ToUtmInZone(lat, lon, zone, el);
}

Utm ToUtmInZone(double lat, double lon, int zone, const Ellipsoid& el)
{
    if (!std::isfinite(lat) || !std::isfinite(lon) || zone < 1 || zone > 60) {
        Utm bad;
        bad.zoneText = "0Z";
        return bad;
    }
    const double a = el.equatorialRadius, e2 = el.eccentricitySquared;
    const double k0 = 0.9996;
    const double L = (lon + 180.0) - 360.0 * std::trunc((lon + 180.0) / 360.0) - 180.0;
    // Central meridian of the zone: zone 33 gives 15°.
    const double lonOrigin = 6.0 * zone - 183.0;
    const double phi = lat * kDegToRad;
    const double ep2 = e2 / (1.0 - e2);
    const double sp = std::sin(phi), cp = std::cos(phi), tp = std::tan(phi);
    const double N = a / std::sqrt(1.0 - e2 * sp * sp);
    const double T = tp * tp;
    const double C = ep2 * cp * cp;
    const double A = cp * (L - lonOrigin) * kDegToRad;
    const double e4 = e2 * e2, e6 = e4 * e2;
    const double M = a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
                          (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
                          (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
    Utm u;
    // UTM scale 0.9996 and the 500000 m false easting put the central meridian at easting 500000.
    u.easting = k0 * N * (A + (1 - T + C) * A * A * A / 6 + (5 - 18 * T + T * T + 72 * C - 58 * ep2) * std::pow(A, 5) / 120) +
                500000.0;
    u.northing = k0 * (M + N * tp *
                               (A * A / 2 + (5 - T + 9 * C + 4 * C * C) * std::pow(A, 4) / 24 +
                                (61 - 58 * T + T * T + 600 * C - 330 * ep2) * std::pow(A, 6) / 720));
    // Southern latitudes get the 10000000 m false northing, so northings stay positive.
    if (lat < 0)
        u.northing += 10000000.0;
    u.zone = zone;
    u.letter = UtmLetter(lat);
    char buf[16];
    // Zone and band as text, e.g. "33U".
    std::snprintf(buf, sizeof buf, "%d%c", zone, u.letter);
    u.zoneText = buf;
    return u;
}

} // namespace geo
