#include "SurveyRun.h"

#include "ArrayGeometry.h"
#include "RadarScene.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kAttenuation = 0.035; // per ns, as the synthetic scene
constexpr double kHalfPulse = 5.0;     // ns either side of a pulse's peak
constexpr double kAirVelocity = 0.3;   // m/ns inside a void

// Adds a pulse of amplitude a at tNs.
void addPulse(float* acc, int n, double t0, double dt, double tNs, double a)
{
    if (dt <= 0.0 || std::abs(a) < 1.0)
        return;
    const int i0 = std::max(0, int(std::floor((tNs - kHalfPulse - t0) / dt)));
    const int i1 = std::min(n - 1, int(std::ceil((tNs + kHalfPulse - t0) / dt)));
    for (int i = i0; i <= i1; ++i)
        acc[i] += float(a * RadarScene::pulse(t0 + i * dt - tNs));
}

double attenuation(double tNs) { return std::exp(-kAttenuation * std::max(tNs, 0.0)); }

// Distance in plan from p to the segment a-b.
double toSegment(ScenePoint p, ScenePoint a, ScenePoint b)
{
    const double ex = b.east - a.east, ny = b.north - a.north;
    const double len2 = ex * ex + ny * ny;
    double f = len2 > 0.0 ? ((p.east - a.east) * ex + (p.north - a.north) * ny) / len2 : 0.0;
    f = std::clamp(f, 0.0, 1.0);
    return std::hypot(p.east - (a.east + f * ex), p.north - (a.north + f * ny));
}
} // namespace

SurveyRun::SurveyRun(std::shared_ptr<const SurveyScene> scene, WalkStart start)
    : m_scene(std::move(scene)), m_walk(*m_scene), m_start(std::move(start))
{
}

bool SurveyRun::anchor(Clock::time_point now)
{
    if (m_anchored)
        return true;
    if (m_start.given()) {
        const std::optional<double> t0 = m_start.unixSeconds();
        if (!t0)
            return false; // the start file says nothing yet
        // Where the walk stands at the steady clock's now, from the wall clock.
        const double late = std::chrono::duration<double>(Clock::now() - now).count();
        m_anchorWalk = WalkStart::unixNow() - late - *t0;
    } else {
        m_anchorWalk = 0.0;
    }
    m_anchored = true;
    m_anchorSteady = now;
    return true;
}

double SurveyRun::walkSeconds(Clock::time_point t)
{
    // Without a start time the array stands at the start until the first
    // acquisition start: a single trace before it (the time-zero search)
    // must not start the walk.
    if (!m_start.given() && !m_anchored)
        return 0.0;
    if (!anchor(t))
        return -1.0;
    return m_anchorWalk + std::chrono::duration<double>(t - m_anchorSteady).count();
}

void SurveyRun::started(Clock::time_point now)
{
    if (!m_start.given() && !m_anchored) {
        m_anchored = true;
        m_anchorSteady = now;
        m_anchorWalk = 0.0;
    }
    m_startSteady = now;
    m_startWalk = walkSeconds(now);
    m_startWheel = m_walk.at(m_startWalk).wheel;
}

double SurveyRun::wheelSinceStart(Clock::time_point now) { return m_walk.at(walkSeconds(now)).wheel - m_startWheel; }

WalkPose SurveyRun::atWheel(double metresSinceStart) const { return m_walk.atWheel(m_startWheel + metresSinceStart); }

WalkPose SurveyRun::atStartPlus(double seconds)
{
    return m_walk.at(walkSeconds(m_startSteady + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds))));
}

WalkPose SurveyRun::atNow(Clock::time_point now) { return m_walk.at(walkSeconds(now)); }

double SurveyRun::channelRight(int transmitter, int receiver) const
{
    if (transmitter <= 0 || receiver <= 0)
        return 0.0;
    return ArrayGeometry::elementMidpointRight(transmitter, receiver, m_scene->elementSpacing);
}

ScenePoint SurveyRun::channelAt(const WalkPose& pose, int channel, int transmitter, int receiver) const
{
    if (channel >= 0 && std::size_t(channel) < m_places.size()) {
        const ChannelPlace& c = m_places[std::size_t(channel)];
        return SurveyWalk::offset(pose, c.forward, c.right);
    }
    return SurveyWalk::offset(pose, 0.0, channelRight(transmitter, receiver));
}

void SurveyRun::render(ScenePoint p, double t0, double dt, float* acc, int n) const
{
    if (n <= 0)
        return;
    const SurveyScene& s = *m_scene;
    const double v = s.velocity;
    for (int i = 0; i < n; ++i)
        acc[i] = float(16000.0 * RadarScene::pulse(t0 + i * dt));

    for (const SceneLayer& l : s.layers) {
        const double d = l.depth + l.slopeEast * p.east + l.slopeNorth * p.north;
        if (d <= 0.0)
            continue;
        const double t = 2.0 * d / v;
        addPulse(acc, n, t0, dt, t, l.strength * 10000.0 * attenuation(t));
    }
    for (const ScenePipe& pipe : s.pipes) {
        // The nearest point of the pipe's wall: its axis lies a radius below the top.
        const double r = toSegment(p, pipe.a, pipe.b);
        const double radius = pipe.diameter / 2.0;
        const double axis = pipe.depth + radius;
        const double slant = std::hypot(r, axis);
        const double t = 2.0 * (slant - radius) / v;
        const double size = 0.6 + 0.4 * std::min(1.0, pipe.diameter / 0.2);
        addPulse(acc, n, t0, dt, t, pipe.strength * 9000.0 * size * attenuation(t) * axis / slant);
    }
    for (const SceneVoid& vd : s.voids) {
        const double de = std::max({vd.min.east - p.east, 0.0, p.east - vd.max.east});
        const double dn = std::max({vd.min.north - p.north, 0.0, p.north - vd.max.north});
        const double r = std::hypot(de, dn);
        const double tTop = 2.0 * std::hypot(r, vd.top) / v;
        if (r == 0.0) {
            // Into air: the top reflects strongly, the bottom with the other sign.
            const double a = vd.strength * 8000.0 * attenuation(tTop);
            addPulse(acc, n, t0, dt, tTop, a);
            addPulse(acc, n, t0, dt, tTop + 2.0 * (vd.bottom - vd.top) / kAirVelocity, -0.6 * a);
        } else {
            // Outside: the edge diffracts.
            const double a = vd.strength * 4000.0 * attenuation(tTop) * std::exp(-r / 0.5) * vd.top / std::hypot(r, vd.top);
            addPulse(acc, n, t0, dt, tTop, a);
        }
    }
}
