/*
 * Turns a survey scene's local east/north points into latitude and longitude and feeds them to the
 * GPS stream. load reads the scene and fixes the UTM zone and origin, either as given or computed
 * from the scene's geographic origin. check then rebuilds the walk for a chosen profile. begin,
 * called before streaming, sets the stream's date, time of day, altitude and start position and
 * installs a path callback that turns epoch seconds into walk seconds. at and begin use the walk
 * without checking it, so a scene must be loaded first, and the callback captures this object,
 * which must outlive the stream.
 */
#include "SceneGpsWalk.h"

#include "Geodesy.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// The series inverse of the transverse Mercator projection (k0 = 0.9996).
void inverseSeries(int zone, bool south, double E, double N, double& lat, double& lon)
{
    const geo::Ellipsoid& el = geo::wgs84();
    const double a = el.equatorialRadius, e2 = el.eccentricitySquared;
    const double k0 = 0.9996;
    const double ep2 = e2 / (1.0 - e2);
    const double e4 = e2 * e2, e6 = e4 * e2;
    const double e1 = (1.0 - std::sqrt(1.0 - e2)) / (1.0 + std::sqrt(1.0 - e2));
    // In the south the 10,000 km false northing is removed first; dividing by k0 undoes the scale
    // of the central meridian.
    const double M = (south ? N - 10000000.0 : N) / k0;
    const double mu = M / (a * (1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0));
    const double phi1 = mu + (3.0 * e1 / 2.0 - 27.0 * std::pow(e1, 3) / 32.0) * std::sin(2.0 * mu) +
                        (21.0 * e1 * e1 / 16.0 - 55.0 * std::pow(e1, 4) / 32.0) * std::sin(4.0 * mu) +
                        (151.0 * std::pow(e1, 3) / 96.0) * std::sin(6.0 * mu) +
                        (1097.0 * std::pow(e1, 4) / 512.0) * std::sin(8.0 * mu);
    const double s = std::sin(phi1), c = std::cos(phi1), t = std::tan(phi1);
    const double C1 = ep2 * c * c, T1 = t * t;
    const double N1 = a / std::sqrt(1.0 - e2 * s * s);
    const double R1 = a * (1.0 - e2) / std::pow(1.0 - e2 * s * s, 1.5);
    // Distance from the central meridian, whose easting is 500 km, relative to the radius of
    // curvature.
    const double D = (E - 500000.0) / (N1 * k0);
    const double D2 = D * D;
    lat = phi1 - (N1 * t / R1) * (D2 / 2.0 - (5.0 + 3.0 * T1 + 10.0 * C1 - 4.0 * C1 * C1 - 9.0 * ep2) * D2 * D2 / 24.0 +
                                  (61.0 + 90.0 * T1 + 298.0 * C1 + 45.0 * T1 * T1 - 252.0 * ep2 - 3.0 * C1 * C1) *
                                      D2 * D2 * D2 / 720.0);
    lon = (D - (1.0 + 2.0 * T1 + C1) * D2 * D / 6.0 +
           (5.0 - 2.0 * C1 + 28.0 * T1 - 3.0 * C1 * C1 + 8.0 * ep2 + 24.0 * T1 * T1) * D2 * D2 * D / 120.0) / c;
    lat *= geo::kRadToDeg;
    // The zone's central meridian is added back: zone 32 gives 6 × 32 − 183 = 9 degrees east.
    lon = (6.0 * zone - 183.0) + lon * geo::kRadToDeg;
}

} // namespace

void utmToGeographic(int zone, bool south, double E, double N, double& lat, double& lon)
{
    inverseSeries(zone, south, E, N, lat, lon);
    // A few Newton steps against the program's own forward conversion, so a
    // receiver position converted back lands on the scene's point.
    for (int k = 0; k < 4; ++k) {
        const geo::Utm u = geo::ToUtm(lat, lon);
        if (u.zone != zone)
            return;
        const double dE = E - u.easting, dN = N - u.northing;
        if (std::abs(dE) < 1e-5 && std::abs(dN) < 1e-5)
            return;
        const double h = 1e-6;
        const geo::Utm ua = geo::ToUtm(lat + h, lon), uo = geo::ToUtm(lat, lon + h);
        const double a11 = (ua.easting - u.easting) / h, a12 = (uo.easting - u.easting) / h;
        const double a21 = (ua.northing - u.northing) / h, a22 = (uo.northing - u.northing) / h;
        const double det = a11 * a22 - a12 * a21;
        if (std::abs(det) < 1e-12)
            return;
        // The inverse of [a11 a12; a21 a22] applied to (dE, dN) gives the degree changes that
        // close the residual.
        lat += (a22 * dE - a12 * dN) / det;
        lon += (-a21 * dE + a11 * dN) / det;
    }
}

bool SceneGpsWalk::take(const std::string& option, const std::string& value, std::string& error)
{
    if (option == "--scene")
        return load(value, error);
    if (option == "--scene-profile") {
        m_profile = value;
        if (value.empty())
            error = "--scene-profile takes a profile name of the scene";
        return !value.empty();
    }
    // Any other name is taken as --scene-start; main passes only names accepted by isOption.
    return m_start.parse(value, error);
}

bool SceneGpsWalk::check(std::string& error)
{
    // loaded() is true only after load built a walk, so --scene-profile or --scene-start without
    // --scene fails here.
    if (!loaded() && (m_start.given() || !m_profile.empty())) {
        error = m_start.given() ? "--scene-start needs --scene" : "--scene-profile needs --scene";
        return false;
    }
    if (!m_profile.empty()) {
        if (!selectSceneProfile(m_scene, m_profile, error))
            return false;
        // A new walk is built from the scene after the profile was selected, replacing the one
        // load made.
        m_walk = std::make_unique<SurveyWalk>(m_scene);
    }
    return true;
}

bool SceneGpsWalk::load(const std::string& path, std::string& error)
{
    if (!loadSurveyScene(path, m_scene, error))
        return false;
    // A UTM origin is used as given; a geographic one is converted, with the hemisphere taken from
    // the sign of its latitude.
    if (m_scene.originKind == SurveyScene::OriginKind::Utm) {
        m_zone = m_scene.utmZone;
        m_south = m_scene.southern;
        m_originE = m_scene.originEasting;
        m_originN = m_scene.originNorthing;
    } else {
        const geo::Utm u = geo::ToUtm(m_scene.originLatitude, m_scene.originLongitude);
        m_zone = u.zone;
        m_south = m_scene.originLatitude < 0.0;
        m_originE = u.easting;
        m_originN = u.northing;
    }
    m_walk = std::make_unique<SurveyWalk>(m_scene);
    return true;
}

void SceneGpsWalk::toGeographic(ScenePoint p, double& latitude, double& longitude) const
{
    // Scene points are offsets east and north of the origin on the zone's grid.
    utmToGeographic(m_zone, m_south, m_originE + p.east, m_originN + p.north, latitude, longitude);
}

SceneGpsWalk::Fix SceneGpsWalk::at(double walkSeconds) const
{
    const WalkPose pose = m_walk->at(walkSeconds);
    Fix f;
    // The reported position is the antenna's, offset forward and right of the walker by the
    // scene's values, while heading and speed are the walker's.
    toGeographic(SurveyWalk::offset(pose, m_scene.antennaForward, m_scene.antennaRight), f.latitude, f.longitude);
    f.heading = pose.heading;
    f.speed = pose.speed;
    return f;
}

void SceneGpsWalk::begin(GpsSimOptions& o, int& count)
{
    const auto now = std::chrono::system_clock::now();
    m_firstUnix = std::chrono::duration<double>(now.time_since_epoch()).count();
    if (!m_start.given())
        m_start.set(m_firstUnix);
    // Real UTC time stamps: the epochs are sent on the wall clock.
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    // Seconds of the UTC day plus the fraction of now: 13:05:07.25 gives 47107.25.
    o.startSeconds = utc.tm_hour * 3600.0 + utc.tm_min * 60.0 + utc.tm_sec + (m_firstUnix - std::floor(m_firstUnix));
    o.day = utc.tm_mday;
    o.month = utc.tm_mon + 1;
    o.year = utc.tm_year + 1900;
    o.altitude = m_scene.altitude;
    o.path = [this](double seconds, double& lat, double& lon, double& heading, double& speed) {
        // Until a start file says when, the array stands at the first start.
        const std::optional<double> t0 = m_start.unixSeconds();
        // Epoch seconds become time since the shared start: if the first epoch is at unix 1000 and
        // the start at 990, epoch second 3 maps to walk second 13. While no start is known, -1 is
        // asked for.
        const Fix f = at(t0 ? m_firstUnix + seconds - *t0 : -1.0);
        lat = f.latitude;
        lon = f.longitude;
        heading = f.heading;
        speed = f.speed;
    };
    // The start position is the pose at -1 s, the same time the callback uses while the start is
    // unknown.
    const Fix first = at(-1.0);
    o.latitude = first.latitude;
    o.longitude = first.longitude;
    if (count == 0 && !m_start.fromFile()) {
        // Only with no --count and no start file: the remaining walk time plus 2 s, times the
        // rate, with at least one epoch. A 100 s walk started 30 s ago at 2 Hz gives ceil(72 × 2)
        // = 144 epochs.
        const double left = std::max(0.0, m_walk->duration() - (m_firstUnix - *m_start.unixSeconds())) + 2.0;
        count = std::max(1, int(std::ceil(left * o.rate)));
    }
}
