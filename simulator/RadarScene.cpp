/*
 * Synthesises repeatable radar traces from a seed. render copies a per-channel static trace (the
 * direct wave plus four dipping layers), adds the echoes of pipes and boulders near the
 * along-track position, and passes the sum to addNoise. addNoise adds seeded noise and clips the
 * result to 16-bit samples. staticPart caches each static trace until the scan settings, the
 * length or the time base change. Every random choice goes through mix and unit, so one seed,
 * channel and trace index give the same samples each time.
 */
#include "RadarScene.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kCentreGHz = 0.5;      // antenna centre frequency
constexpr double kAttenuation = 0.035;  // per ns
constexpr double kPipeSpacing = 3.7;    // m along the track
constexpr double kNoise = 450.0;        // one stack

double ricker(double tNs) { return RadarScene::pulse(tNs); }

std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double unit(std::uint64_t h) { return double(h >> 11) * (1.0 / 9007199254740992.0); }

struct Layer {
    double timeNs;
    double dipNsPerM;
    double amplitude;
};
} // namespace

double RadarScene::pulse(double tNs)
{
    // A Ricker pulse whose leading side lobe is damped, as the pulses of real
    // antennas are: the first strong excursion is the main lobe.
    const double a = (kPi * kCentreGHz * tNs) * (kPi * kCentreGHz * tNs);
    // With a = (pi * 0.5 * t)^2, the pulse is 1 at t = 0 and first crosses zero where a = 0.5,
    // about 0.45 ns from the peak.
    const double r = (1.0 - 2.0 * a) * std::exp(-a);
    return (tNs < 0.0 && r < 0.0) ? 0.35 * r : r;
}

RadarScene::RadarScene(std::uint64_t seed, double timeBaseUs, std::uint32_t directWave)
    : m_seed(seed), m_timeBase(timeBaseUs), m_directWave(directWave)
{
}

void RadarScene::setTimeBase(double us)
{
    m_timeBase = us;
    // A new time base changes every sample time, so the cache is emptied. A length of -1 never
    // matches what render passes, because render returns early for n <= 0.
    m_cachedLength = -1;
}

double RadarScene::sampleTimeNs(const SceneConfig& cfg, int i) const
{
    // Example: directWave 100, signalPosition 80, frequencySteps 10 and 0.0001 us per step give 2
    // ns at i = 0 and 3 ns at i = 1, so each sample lies frequencySteps time-base steps after the
    // one before.
    const double pos = double(cfg.signalPosition) - double(i) * cfg.frequencySteps;
    return (double(m_directWave) - pos) * m_timeBase * 1000.0;
}

const std::vector<float>& RadarScene::staticPart(int channel, const SceneConfig& cfg, int n)
{
    // stacksLog2 is left out of this check because it changes only the noise, which is added after
    // the static part is copied.
    if (!(cfg.samples == m_cachedFor.samples && cfg.frequencySteps == m_cachedFor.frequencySteps &&
          cfg.signalPosition == m_cachedFor.signalPosition) ||
        n != m_cachedLength) {
        m_static.clear();
        m_cachedFor = cfg;
        m_cachedLength = n;
    }
    auto it = m_static.find(channel);
    if (it != m_static.end())
        return it->second;

    // Layers drawn once per seed: two-way times, dips across the array, signs.
    Layer layers[4];
    const double base[4] = {6.0, 13.5, 22.0, 33.0};
    for (int k = 0; k < 4; ++k) {
        // The layers depend on the seed and not on the channel, so every channel sees the same
        // layers, shifted only by their dip.
        const std::uint64_t h = mix(m_seed * 31 + k);
        layers[k].timeNs = base[k] + 2.0 * unit(h);
        layers[k].dipNsPerM = (unit(mix(h)) - 0.5) * 4.0;
        // Times fall in [base, base + 2) ns and dips in [-2, 2) ns per metre; amplitudes alternate
        // in sign: 5000, -4300, 3600, -2900.
        layers[k].amplitude = (k % 2 ? -1.0 : 1.0) * (5000.0 - 700.0 * k);
    }
    const double x = channel * kChannelSpacing;
    std::vector<float> v(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        const double t = sampleTimeNs(cfg, i);
        double s = 16000.0 * ricker(t);
        // Layers begin 3 ns before the direct wave, and attenuation is held at 1 for negative
        // times so it never amplifies.
        if (t > -3.0) {
            const double att = std::exp(-kAttenuation * std::max(t, 0.0));
            for (const Layer& l : layers)
                s += l.amplitude * att * ricker(t - (l.timeNs + l.dipNsPerM * x));
        }
        v[std::size_t(i)] = float(s);
    }
    return m_static.emplace(channel, std::move(v)).first->second;
}

void RadarScene::render(int channel, double y, std::uint64_t traceIndex, const SceneConfig& cfg, std::int16_t* out,
                        int n)
{
    if (n <= 0)
        return;
    const std::vector<float>& st = staticPart(channel, cfg, n);
    std::vector<float>& acc = m_acc;
    // The cached static part is copied, so the echoes added below never reach the cache.
    acc.assign(st.begin(), st.end());

    // Pipes across the track: hyperbolas in the along-track direction.
    const double x = channel * kChannelSpacing;
    const long nearest = long(std::floor(y / kPipeSpacing));
    const double t0 = sampleTimeNs(cfg, 0);
    const double dt = cfg.frequencySteps * m_timeBase * 1000.0; // ns per sample
    // Only the five spacing intervals around the position are checked; each interval holds one
    // object, placed in its middle 40%.
    for (long k = nearest - 2; k <= nearest + 2; ++k) {
        const std::uint64_t h = mix(m_seed ^ std::uint64_t(k) * 0x51ED27ull);
        const double yk = (double(k) + 0.3 + 0.4 * unit(h)) * kPipeSpacing;
        const double depthNs = 8.0 + 22.0 * unit(mix(h));
        double amp = (unit(mix(h + 1)) < 0.5 ? 1.0 : -1.0) * 6000.0;
        // Every third object is a boulder: it shows only under nearby channels.
        if (k % 3 == 0) {
            const double xs = 2.4 * unit(mix(h + 2));
            amp *= std::exp(-((x - xs) * (x - xs)) / 0.09);
        }
        const double d = 2.0 * std::abs(y - yk) / kVelocity;
        // d is the horizontal two-way travel in ns. Example: a depth of 10 ns and 0.5 m along the
        // track give d = 10 ns and t = 14.1 ns.
        const double t = std::sqrt(depthNs * depthNs + d * d);
        const double a = amp * std::exp(-kAttenuation * t) * depthNs / t;
        if (std::abs(a) < 20.0 || dt <= 0.0)
            continue;
        const double half = 2.5 / kCentreGHz;
        // Only samples within 5 ns of the echo are touched. When the echo lies outside the trace,
        // i0 exceeds i1 and nothing is added.
        const int i0 = std::max(0, int(std::floor((t - half - t0) / dt)));
        const int i1 = std::min(n - 1, int(std::ceil((t + half - t0) / dt)));
        for (int i = i0; i <= i1; ++i)
            acc[std::size_t(i)] += float(a * ricker(t0 + i * dt - t));
    }

    addNoise(acc.data(), channel, traceIndex, cfg.stacksLog2, out, n);
}

void RadarScene::addNoise(const float* acc, int channel, std::uint64_t traceIndex, int stacksLog2,
                          std::int16_t* out, int n) const
{
    // The sum of four uniform values, falling with the square root of the stacks.
    const double sigma = kNoise / std::sqrt(double(1u << std::clamp(stacksLog2, 0, 15)));
    std::uint64_t s = mix(m_seed ^ (traceIndex * 0x2545F4914F6CDD1Dull) ^ (std::uint64_t(channel) << 48));
    for (int i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const double u = (double(s & 0xFFFF) + double((s >> 16) & 0xFFFF) + double((s >> 32) & 0xFFFF) +
                          double((s >> 48) & 0xFFFF)) / 65536.0 - 2.0; // variance 1/3
        // Scaling by the square root of 3 brings the sum's variance to 1, so sigma is the noise's
        // standard deviation.
        const double v = acc[std::size_t(i)] + u * sigma * 1.7320508;
        out[i] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
    }
}
