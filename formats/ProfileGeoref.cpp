/*
 * Turns a profile's stored trace positions into plan positions for any trace and channel. The
 * constructor keeps one position per trace in ascending order and precomputes the cumulative path
 * length. From these, reference interpolates the array's reference point, heading takes the
 * direction of travel over at least a metre of track, and at rotates a channel's right/forward
 * offset by that heading. latLon and project give degrees or UTM only when every kept position is
 * a GPS fix and a local centre is set; otherwise local metres pass through.
 */
#include "ProfileGeoref.h"

#include "CProfileSet.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "Geodesy.h"
#include "LocalCentreFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

namespace {
// The shortest length of track heading() measures a direction over.
constexpr double kHeadingBaseline = 1.0; // metres
} // namespace

std::vector<ChannelOffset> ChannelOffsetsFromOrder(const ChannelOrderTable* order, int channels,
                                                   const ArrayGeometrySettings& geometry)
{
    // One slot per channel, each zero (at the reference point, elements unknown) unless the
    // geometry places it; a negative count gives an empty vector.
    std::vector<ChannelOffset> out(std::size_t(std::max(channels, 0)));
    if (!order || channels <= 0)
        return out;
    // No firing tables: a stored profile's order names its own pairs, and
    // today's tables need not be the ones it was measured with.
    CSequenceTables none;
    none.table(1).clear();
    none.table(2).clear();
    const ArrayGeometry array(none, *order, geometry, channels);
    // Places with channel numbers outside 0 to channels-1 have no slot and are skipped.
    for (const ChannelPlace& p : array.channels()) {
        if (p.channel < 0 || p.channel >= channels)
            continue;
        ChannelOffset& o = out[std::size_t(p.channel)];
        o.right = p.right;
        o.forward = p.forward;
        o.transmitter = p.transmitter;
        o.receiver = p.receiver;
    }
    return out;
}

ProfileGeoref::ProfileGeoref(std::vector<PositionRecord> positions, std::vector<ChannelOffset> offsets,
                             LocalCentre centre, double traceSpacing, double elementSpacing)
    : m_offsets(std::move(offsets)), m_centre(centre), m_spacing(traceSpacing), m_elementSpacing(elementSpacing)
{
    // One position per trace number (the last one given), in trace order.
    std::map<int, PositionRecord> byTrace;
    bool gps = true;
    for (const PositionRecord& p : positions) {
        // Records before trace 1 or with non-finite coordinates are dropped. The map keeps the
        // last record given for each trace and iterates in ascending trace order, which the
        // upper_bound searches in reference, heading and distance rely on.
        if (p.traceNumber < 1 || !std::isfinite(p.north) || !std::isfinite(p.east))
            continue;
        byTrace[p.traceNumber] = p;
        // A single kept position with a fix quality outside 1 to 9 makes the whole profile local.
        gps = gps && p.fixQuality >= 1 && p.fixQuality < 10;
    }
    for (const auto& [t, p] : byTrace)
        m_positions.push_back(p);
    m_geographic = !m_positions.empty() && gps && centre.isSet();
    // m_path[i] is the plan length from the first position to position i; positions at (0,0),
    // (3,4), (3,4) give 0, 5, 5.
    m_path.resize(m_positions.size(), 0.0);
    for (std::size_t i = 1; i < m_positions.size(); ++i)
        m_path[i] = m_path[i - 1] + std::hypot(m_positions[i].east - m_positions[i - 1].east,
                                               m_positions[i].north - m_positions[i - 1].north);
}

ProfileGeoref ProfileGeoref::forProfile(const CProfileSet& set, const ChannelOrderTable* order,
                                        const ArrayGeometrySettings& geometry)
{
    LocalCentre centre;
    // The centre is taken as Read leaves it, and whether the profile is geographic then depends on
    // centre.isSet().
    localcentre::Read((std::filesystem::path(set.folder) / localcentre::kFileName).string(), centre);
    double spacing = 0;
    // The first channel's interval is the trace spacing only in trigger mode 0; other modes leave
    // it 0, so without positions every distance is 0.
    if (!set.profiles.empty() && set.profiles.front()->triggerMode == 0)
        spacing = set.profiles.front()->interval;
    return ProfileGeoref(set.positions.positions, ChannelOffsetsFromOrder(order, int(set.profiles.size()), geometry),
                         centre, spacing, geometry.elementSpacing);
}

const ChannelOffset& ProfileGeoref::offset(int channel) const
{
    static const ChannelOffset none;
    return channel >= 0 && channel < int(m_offsets.size()) ? m_offsets[std::size_t(channel)] : none;
}

PlanXY ProfileGeoref::reference(double trace) const
{
    if (m_positions.empty())
        return {};
    // Traces outside the recorded span clamp to the first or last position, with no extrapolation.
    // Inside the span, upper_bound finds the first position past the trace, and neither it nor the
    // one before can be out of range. Example: positions at trace 10 (0,0) and trace 20 (10,0);
    // trace 15 gives f = 0.5 and (5,0).
    if (trace <= m_positions.front().traceNumber)
        return {m_positions.front().east, m_positions.front().north};
    if (trace >= m_positions.back().traceNumber)
        return {m_positions.back().east, m_positions.back().north};
    auto it = std::upper_bound(m_positions.begin(), m_positions.end(), trace,
                               [](double t, const PositionRecord& p) { return t < p.traceNumber; });
    const PositionRecord& b = *it;
    const PositionRecord& a = *(it - 1);
    const double f = (trace - a.traceNumber) / double(b.traceNumber - a.traceNumber);
    return {a.east + f * (b.east - a.east), a.north + f * (b.north - a.north)};
}

double ProfileGeoref::heading(double trace) const
{
    const std::size_t n = m_positions.size();
    if (n < 2)
        return 0;
    // The segment around the trace, widened until it is long enough to give a
    // direction (a standing array repeats its position).
    auto it = std::upper_bound(m_positions.begin(), m_positions.end(), trace,
                               [](double t, const PositionRecord& p) { return t < p.traceNumber; });
    // hi is the first position after the trace, capped at the last, and lo is the one before it; a
    // trace at or before the first position gives lo 0, hi 1. The loop then widens by one position
    // each side until the span reaches a metre or covers the whole track. A whole track shorter
    // than a centimetre gives heading 0. atan2(east, north) runs clockwise from north, so travel
    // due east gives π/2.
    std::size_t hi = std::min<std::size_t>(std::size_t(it - m_positions.begin()), n - 1);
    std::size_t lo = hi > 0 ? hi - 1 : 0;
    if (hi == lo)
        hi = lo + 1;
    // A metre of track at least, where there is one: receiver noise of a few
    // centimetres must not swing the array around.
    for (;;) {
        const double de = m_positions[hi].east - m_positions[lo].east;
        const double dn = m_positions[hi].north - m_positions[lo].north;
        const double span = std::hypot(de, dn);
        if (span >= kHeadingBaseline || (lo == 0 && hi == n - 1))
            return span >= 0.01 ? std::atan2(de, dn) : 0.0;
        if (lo > 0)
            --lo;
        if (hi < n - 1)
            ++hi;
    }
}

PlanXY ProfileGeoref::at(double trace, double right, double forward) const
{
    if (m_positions.empty())
        return {};
    const PlanXY r = reference(trace);
    const double h = heading(trace);
    // Example: at heading π/2 (travelling east), forward 1 moves 1 m east and right 1 moves 1 m
    // south.
    const double s = std::sin(h), c = std::cos(h);
    // forward = (sin h, cos h), right = (cos h, -sin h) in (east, north)
    return {r.east + forward * s + right * c, r.north + forward * c - right * s};
}

PlanXY ProfileGeoref::midpoint(double trace, int channel) const
{
    const ChannelOffset& o = offset(channel);
    return at(trace, o.right, o.forward);
}

PlanXY ProfileGeoref::transmitter(double trace, int channel) const
{
    const ChannelOffset& o = offset(channel);
    // The transmitter and receiver sit across the array, symmetric about the midpoint, half their
    // element separation each way. With transmitter 3, receiver 1 and spacing 0.1 m, half is 0.1,
    // so the transmitter lies at right + 0.1 and the receiver at right - 0.1. An unknown element
    // (0) leaves both at the midpoint.
    const double half = o.transmitter && o.receiver ? (o.transmitter - o.receiver) * m_elementSpacing / 2 : 0;
    return at(trace, o.right + half, o.forward);
}

PlanXY ProfileGeoref::receiver(double trace, int channel) const
{
    const ChannelOffset& o = offset(channel);
    const double half = o.transmitter && o.receiver ? (o.receiver - o.transmitter) * m_elementSpacing / 2 : 0;
    return at(trace, o.right + half, o.forward);
}

double ProfileGeoref::distance(double trace) const
{
    // Without positions, distance is (trace - 1) × spacing, floored at 0. With one position, or at
    // or before the first, it is 0; past the last it is the full path. Between positions the path
    // length is interpolated within the segment, found as in reference().
    if (m_positions.empty())
        return std::max(0.0, (trace - 1) * m_spacing);
    if (m_positions.size() == 1 || trace <= m_positions.front().traceNumber)
        return 0;
    if (trace >= m_positions.back().traceNumber)
        return m_path.back();
    auto it = std::upper_bound(m_positions.begin(), m_positions.end(), trace,
                               [](double t, const PositionRecord& p) { return t < p.traceNumber; });
    const std::size_t i = std::size_t(it - m_positions.begin());
    const PositionRecord& a = m_positions[i - 1];
    const PositionRecord& b = m_positions[i];
    const double f = (trace - a.traceNumber) / double(b.traceNumber - a.traceNumber);
    return m_path[i - 1] + f * (m_path[i] - m_path[i - 1]);
}

std::optional<std::pair<double, double>> ProfileGeoref::latLon(PlanXY p) const
{
    // Plan metres become radians by dividing by the meridian radius of curvature and by the radius
    // of the parallel at the centre's latitude. At a pole the parallel radius is zero, and the
    // longitude stays the centre's.
    if (!m_geographic)
        return std::nullopt;
    // The inverse of the tangent-plane offsets the receiver's positions were
    // turned into (geo::LocalOffsets).
    const geo::Ellipsoid& e = geo::wgs84();
    const double phi = m_centre.latitude * geo::kDegToRad;
    const double s = std::sin(phi);
    const double w = 1.0 - e.eccentricitySquared * s * s;
    const double meridian = e.equatorialRadius * (1.0 - e.eccentricitySquared) / std::sqrt(w * w * w);
    const double parallel = std::cos(phi) * e.equatorialRadius / std::sqrt(w);
    const double lat = m_centre.latitude + p.north / meridian * geo::kRadToDeg;
    const double lon = parallel != 0 ? m_centre.longitude + p.east / parallel * geo::kRadToDeg : m_centre.longitude;
    return std::make_pair(lat, lon);
}

ProfileGeoref::Projected ProfileGeoref::project(PlanXY p) const
{
    // Projected coordinates go through latLon, so they are UTM exactly when degrees can be given.
    if (auto ll = latLon(p)) {
        const geo::Utm u = geo::ToUtm(ll->first, ll->second);
        return {u.easting, u.northing};
    }
    return {p.east, p.north};
}

std::string ProfileGeoref::coordinateSystem() const
{
    if (m_positions.empty())
        return "none";
    // The zone named is that of the local centre.
    if (m_geographic)
        return "UTM zone " + geo::ToUtm(m_centre.latitude, m_centre.longitude).zoneText + ", WGS 84";
    return "local metres east/north";
}
