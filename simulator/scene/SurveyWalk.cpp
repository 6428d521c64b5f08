/*
 * Builds the array's timeline once from the scene as a list of segments, each with start and end
 * times, a start wheel reading and a heading. Position queries then interpolate inside the segment
 * that covers a given time or wheel reading. Segments are added in time order, each starting when
 * the last ended and each lasting a positive time. Profile segments carry their index and move the
 * wheel; transit and standing segments carry -1 and leave the wheel alone.
 */
#include "SurveyWalk.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDeg = 3.14159265358979323846 / 180.0;
}

SurveyWalk::SurveyWalk(const SurveyScene& scene)
{
    double t = 0.0, wheel = 0.0;
    for (std::size_t k = 0; k < scene.profiles.size(); ++k) {
        const SceneProfile& p = scene.profiles[k];
        const double h = p.heading * kDeg;
        // Heading is clockwise from north, so east uses sin and north uses cos: heading 90 and
        // length 10 from (0, 0) ends at (10, 0).
        const ScenePoint end{p.start.east + p.length * std::sin(h), p.start.north + p.length * std::cos(h)};
        if (k > 0) {
            const ScenePoint from = m_segments.back().to;
            const double de = p.start.east - from.east, dn = p.start.north - from.north;
            const double dist = std::hypot(de, dn);
            // A fixed transit time when it is 0 or more, otherwise distance over the next
            // profile's speed (20 m at 0.5 m/s takes 40 s); when this comes to 0 the position
            // jumps and no segment is added.
            const double secs = scene.transit >= 0.0 ? scene.transit : dist / p.speed;
            if (secs > 0.0) {
                Segment s;
                s.from = from;
                s.to = p.start;
                s.t0 = t;
                s.t1 = t += secs;
                s.wheel0 = wheel;
                // atan2(east, north) gives the angle clockwise from north; when the start and end
                // points coincide, the next profile's heading is used instead.
                s.heading = dist > 1e-9 ? std::fmod(std::atan2(de, dn) / kDeg + 360.0, 360.0) : p.heading;
                m_segments.push_back(s);
            }
        }
        // Adds a zero-length pause when stand is positive; it runs before and after each profile,
        // so the order is profile, stand, transit, stand, next profile.
        const auto standStill = [&](ScenePoint at) {
            if (scene.stand <= 0.0)
                return;
            Segment s;
            s.from = s.to = at;
            s.t0 = t;
            s.t1 = t += scene.stand;
            s.wheel0 = wheel;
            s.heading = p.heading;
            m_segments.push_back(s);
        };
        standStill(p.start);
        Segment s;
        s.from = p.start;
        s.to = end;
        s.t0 = t;
        s.t1 = t += p.length / p.speed;
        s.wheel0 = wheel;
        // Only profile lengths add to the wheel, so it stays still during transit and standing.
        wheel += p.length;
        s.heading = p.heading;
        s.profile = int(k);
        m_segments.push_back(s);
        standStill(end);
    }
}

WalkPose SurveyWalk::pose(const Segment& s, double f) const
{
    WalkPose p;
    f = std::clamp(f, 0.0, 1.0);
    p.position = {s.from.east + (s.to.east - s.from.east) * f, s.from.north + (s.to.north - s.from.north) * f};
    p.heading = s.heading;
    p.profile = s.profile;
    const double dist = std::hypot(s.to.east - s.from.east, s.to.north - s.from.north);
    p.speed = s.t1 > s.t0 ? dist / (s.t1 - s.t0) : 0.0;
    // The speed comes from each segment's length over its time, so standing segments report 0; the
    // wheel moves only inside a profile.
    p.wheel = s.wheel0 + (s.profile >= 0 ? dist * f : 0.0);
    return p;
}

WalkPose SurveyWalk::at(double seconds) const
{
    if (m_segments.empty())
        return {};
    // Written as !(seconds > 0) so that NaN, for which every comparison is false, is also treated
    // as before the start.
    if (!(seconds > 0.0)) { // before the start, and NaN
        WalkPose p = pose(m_segments.front(), 0.0);
        p.speed = 0.0;
        p.profile = -1;
        return p;
    }
    if (seconds >= duration()) {
        WalkPose p = pose(m_segments.back(), 1.0);
        p.speed = 0.0;
        p.profile = -1;
        return p;
    }
    // Finds the first segment with t1 > seconds, so a time exactly on a boundary belongs to the
    // later segment: with segments [0, 5) and [5, 15), t = 5 gives the second one at fraction 0.
    const auto it = std::upper_bound(m_segments.begin(), m_segments.end(), seconds,
                                     [](double t, const Segment& s) { return t < s.t1; });
    const Segment& s = it == m_segments.end() ? m_segments.back() : *it;
    return pose(s, (seconds - s.t0) / (s.t1 - s.t0));
}

WalkPose SurveyWalk::atWheel(double metres) const
{
    const Segment* last = nullptr;
    for (const Segment& s : m_segments) {
        if (s.profile < 0)
            continue;
        const double len = std::hypot(s.to.east - s.from.east, s.to.north - s.from.north);
        if (metres <= s.wheel0 + len)
            return pose(s, len > 0.0 ? (metres - s.wheel0) / len : 0.0);
        last = &s;
    }
    // A reading past the last profile gives its end; with no profile segments the result is a
    // default pose.
    return last ? pose(*last, 1.0) : WalkPose{};
}

double SurveyWalk::profileBegins(int k) const
{
    for (const Segment& s : m_segments)
        if (s.profile == k)
            return s.t0;
    // An index with no profile gives 0, the same value a first profile with no standing before it
    // returns.
    return 0.0;
}

double SurveyWalk::profileEnds(int k) const
{
    for (const Segment& s : m_segments)
        if (s.profile == k)
            return s.t1;
    return 0.0;
}

ScenePoint SurveyWalk::offset(const WalkPose& p, double forward, double right)
{
    // Forward is (sin h, cos h) in east/north, right is (cos h, -sin h).
    const double h = p.heading * kDeg;
    const double fe = std::sin(h), fn = std::cos(h);
    // At heading 90 forward points east (1, 0) and right points south (0, -1).
    return {p.position.east + forward * fe + right * fn, p.position.north + forward * fn - right * fe};
}
