/*
 * Works out whether a profile's track comes from GPS, a total station or the wheel, checks that
 * this matches the survey's coordinate system, and projects each usable position into that system.
 * Projected records collect in m_projected, and rebuild turns them into the interpolating m_track
 * whenever addPositions adds any, so placed, traceStep, reference and heading always read the
 * latest track. Wheel profiles never use the track: their places come from the start point,
 * heading and interval. Channel places add the array geometry's forward/right offsets, rotated by
 * the heading, to the reference point.
 */
#include "PlanGeoref.h"

#include "Geodesy.h"

#include <cmath>

std::string PlanCrs::name() const
{
    switch (kind) {
    case Kind::Utm:
        return "EPSG:" + std::to_string(epsg());
    case Kind::Local:
        return "local";
    case Kind::None:
        break;
    }
    return "none";
}

std::string PlanCrs::description() const
{
    switch (kind) {
    case Kind::Utm:
        return "WGS 84 / UTM zone " + std::to_string(zone) + (south ? "S" : "N");
    case Kind::Local:
        return "local metres east/north";
    case Kind::None:
        break;
    }
    return "none";
}

namespace {

// Fix-quality codes: 10 marks a total-station position and 11 the wheel; isGps takes 0..9 as GPS.
constexpr int kTotalStationQuality = 10;
constexpr int kWheelQuality = 11;

bool isGps(const PositionRecord& p) { return p.fixQuality >= 0 && p.fixQuality < kTotalStationQuality; }

} // namespace

PlanGeoref::Source PlanGeoref::sourceOf(const std::vector<PositionRecord>& positions, bool distanceTriggered)
{
    int gps = 0, ts = 0, wheel = 0;
    for (const PositionRecord& p : positions) {
        if (p.traceNumber < 1)
            continue;
        gps += isGps(p);
        ts += p.fixQuality == kTotalStationQuality;
        wheel += p.fixQuality == kWheelQuality;
    }
    // Only records at trace 1 or later count. GPS wins a tie: 3 GPS and 3 total-station records
    // give Gps, while 0 GPS and 2 total-station records give TotalStation. A distance-triggered
    // profile is Wheel even with no records at all.
    if (gps > 0 && gps >= ts)
        return Source::Gps;
    if (ts > 0)
        return Source::TotalStation;
    if (wheel > 0 || distanceTriggered)
        return Source::Wheel;
    return Source::None;
}

PlanCrs PlanGeoref::crsFor(Source source, const LocalCentre& centre)
{
    PlanCrs c;
    if (source == Source::None)
        return c;
    // GPS without a set local centre falls to Local, like the total station and the wheel; the
    // hemisphere follows the sign of the centre's latitude.
    if (source == Source::Gps && centre.isSet()) {
        c.kind = PlanCrs::Kind::Utm;
        c.zone = geo::ToUtm(centre.latitude, centre.longitude).zone;
        c.south = centre.latitude < 0;
        return c;
    }
    c.kind = PlanCrs::Kind::Local;
    return c;
}

PlanGeoref::PlanGeoref(const std::vector<PositionRecord>& positions, const LocalCentre& centre,
                       const ArrayGeometry& geometry, const PlanCrs& crs, bool distanceTriggered, double interval,
                       const WheelLine& wheel)
    : m_source(sourceOf(positions, distanceTriggered)), m_crs(crs), m_centre(centre), m_geometry(geometry),
      m_wheel(wheel), m_interval(interval)
{
    // own is the system this profile alone would give.
    const PlanCrs own = crsFor(m_source, centre);
    if (m_source == Source::None || crs.kind == PlanCrs::Kind::None) {
        m_error = "no positions (no GPS or total-station positions, and not triggered by the wheel)";
        return;
    }
    // Only the kind is compared, not the zone, so a GPS profile from a neighbouring zone still
    // passes and project puts it into the survey's zone.
    if (own.kind != crs.kind) {
        m_error = "its positions are in " + own.description() + ", the survey's in " + crs.description();
        return;
    }
    // reference multiplies by the interval, so it must be positive and finite; a NaN fails here
    // because every comparison with it is false.
    if (m_source == Source::Wheel && !(interval > 0 && std::isfinite(interval))) {
        m_error = "no positions and no wheel interval";
        return;
    }
    if (m_source == Source::Gps && crs.kind == PlanCrs::Kind::Utm) {
        // Only the geographic flag of this one matters: it turns offsets from
        // the local centre back into latitude and longitude.
        PositionRecord any;
        any.traceNumber = 1;
        any.fixQuality = fixq::Gps;
        // Reached only by a GPS profile in a UTM survey; elsewhere m_local stays default, and
        // project never uses it because it returns before that for a non-UTM system.
        m_local = ProfileGeoref({any}, {}, centre, 0.0);
    }
    m_valid = true;
    // m_valid comes first because addPositions ignores an invalid georef.
    addPositions(positions);
}

bool PlanGeoref::project(const PositionRecord& in, PositionRecord& out) const
{
    if (in.traceNumber < 1 || !std::isfinite(in.east) || !std::isfinite(in.north))
        return false;
    const bool gps = isGps(in);
    // A record must match the profile's kind: a GPS profile takes only GPS records, and a
    // total-station profile only quality 10 exactly.
    if ((m_source == Source::Gps) != gps || (m_source == Source::TotalStation && in.fixQuality != kTotalStationQuality))
        return false;
    out = in;
    out.fixQuality = kTotalStationQuality; // plain plane coordinates from here on
    if (m_crs.kind != PlanCrs::Kind::Utm)
        return true;
    // In a UTM survey the record's east/north are offsets from the local centre; a failed inverse
    // conversion drops the record.
    const auto ll = m_local.latLon({in.east, in.north});
    if (!ll)
        return false;
    const geo::Utm u = geo::ToUtmInZone(ll->first, ll->second, m_crs.zone);
    // For a southern survey, a point just north of the equator gets 10,000,000 added, so its
    // northing continues above the southern ones instead of falling back to near zero.
    double northing = u.northing;
    // One false northing for the whole survey, even across the equator.
    if (m_crs.south && ll->first >= 0)
        northing += 10000000.0;
    else if (!m_crs.south && ll->first < 0)
        northing -= 10000000.0;
    out.east = u.easting;
    out.north = northing;
    return std::isfinite(out.east) && std::isfinite(out.north);
}

void PlanGeoref::addPositions(const std::vector<PositionRecord>& more)
{
    // A wheel profile has no track to grow.
    if (!m_valid || m_source == Source::Wheel)
        return;
    bool added = false;
    for (const PositionRecord& p : more) {
        PositionRecord q;
        if (project(p, q)) {
            m_projected.push_back(q);
            added = true;
        }
    }
    // rebuild re-interpolates the whole of m_projected, so each batch that adds anything costs a
    // full rebuild.
    if (added)
        rebuild();
}

// The projected records already have quality 10 and the centre is empty, so m_track interpolates
// plain plane coordinates.
void PlanGeoref::rebuild() { m_track = ProfileGeoref(m_projected, {}, LocalCentre {}, 0.0); }

bool PlanGeoref::placed(double trace) const
{
    if (!m_valid)
        return false;
    if (m_source == Source::Wheel)
        return trace >= 1.0;
    const std::vector<PositionRecord>& p = m_track.positions();
    return !p.empty() && trace >= p.front().traceNumber && trace <= p.back().traceNumber;
}

double PlanGeoref::lastPlaced() const
{
    if (!m_valid)
        return 0.0;
    // The wheel line has no last trace; this huge value keeps any comparison against it true.
    if (m_source == Source::Wheel)
        return 1e18;
    const std::vector<PositionRecord>& p = m_track.positions();
    return p.empty() ? 0.0 : p.back().traceNumber;
}

double PlanGeoref::traceStep() const
{
    if (!m_valid)
        return 0.0;
    if (m_source == Source::Wheel)
        return m_interval;
    const std::vector<PositionRecord>& p = m_track.positions();
    // For example, a path of 50 m between traces 1 and 101 gives 0.5 m per trace.
    if (p.size() < 2 || p.back().traceNumber <= p.front().traceNumber)
        return 0.0;
    return m_track.distance(p.back().traceNumber) / double(p.back().traceNumber - p.front().traceNumber);
}

PlanPoint PlanGeoref::reference(double trace) const
{
    // Trace 1 lies at the start point. For example, with heading 90°, an interval of 0.05 m and
    // trace 21, d is 1.0, so the point lies 1 m east of the start.
    if (m_source == Source::Wheel) {
        const double h = m_wheel.headingDeg * geo::kDegToRad;
        const double d = (trace - 1.0) * m_interval;
        return {m_wheel.startEast + d * std::sin(h), m_wheel.startNorth + d * std::cos(h)};
    }
    const PlanXY a = m_track.reference(trace);
    // The geometry turns the antenna's interpolated position and heading into the array's
    // reference point.
    return m_geometry.reference({a.east, a.north}, m_track.heading(trace));
}

double PlanGeoref::heading(double trace) const
{
    if (m_source == Source::Wheel)
        return m_wheel.headingDeg * geo::kDegToRad;
    return m_track.heading(trace);
}

void PlanGeoref::channels(double trace, std::vector<PlanPoint>& out) const
{
    const std::vector<ChannelPlace>& places = m_geometry.channels();
    // out is resized to the channel count, so a caller can reuse one buffer across a whole row of
    // traces; the reference and heading are computed once per trace.
    out.resize(places.size());
    const PlanPoint r = reference(trace);
    const double h = heading(trace);
    const double fe = std::sin(h), fn = std::cos(h);
    // forward (sin h, cos h), right (cos h, -sin h) in east/north
    for (std::size_t i = 0; i < places.size(); ++i)
        out[i] = {r.east + places[i].forward * fe + places[i].right * fn,
                  r.north + places[i].forward * fn - places[i].right * fe};
}

PlanPoint PlanGeoref::channel(int channel, double trace) const
{
    const std::vector<ChannelPlace>& places = m_geometry.channels();
    const PlanPoint r = reference(trace);
    // An unknown channel gets the reference point itself.
    if (channel < 0 || std::size_t(channel) >= places.size())
        return r;
    const double h = heading(trace);
    const ChannelPlace& c = places[std::size_t(channel)];
    return {r.east + c.forward * std::sin(h) + c.right * std::cos(h),
            r.north + c.forward * std::cos(h) - c.right * std::sin(h)};
}
