/*
 * Turns one profile's traces, arriving channel by channel, into one slice value per trace and adds
 * those values to a mosaic. Each channel buffers its first timeZeroTraces traces to find its time
 * zero and, from that, the window's sample range. After that each trace yields one value, queued
 * in pending. flush balances the channels by gains taken from medians of each channel's first
 * gainTraces values, then adds the pending values whose traces the georef has placed. A final
 * flush calibrates whatever is still waiting and empties every queue, counting unplaced traces.
 */
#include "ProfileSlicer.h"

#include "SliceMosaic.h"

#include <algorithm>
#include <cmath>

namespace {

// Takes v by value because nth_element reorders it. An even count gives the upper middle:
// {1,2,3,4} gives 3.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

} // namespace

ProfileSlicer::ProfileSlicer(PlanGeoref georef, int channels, int samples, double sampleNs, const SliceWindow& window,
                             Calibration calibration)
    : m_georef(std::move(georef)),
      m_calibration{std::max(calibration.timeZeroTraces, 1), std::max(calibration.gainTraces, 1)}, m_samples(std::max(samples, 0)), m_sampleNs(sampleNs), m_window(window),
      m_channels(std::size_t(std::max(channels, 0)))
{
}

int ProfileSlicer::timeZero(int channel) const
{
    // -1 both for an unknown channel and for one whose time zero is not found yet.
    return channel >= 0 && channel < channels() ? m_channels[std::size_t(channel)].timeZero : -1;
}

double ProfileSlicer::gain(int channel) const
{
    return channel >= 0 && std::size_t(channel) < m_gains.size() ? m_gains[std::size_t(channel)] : 1.0;
}

int ProfileSlicer::channelsOutsideWindow() const
{
    int n = 0;
    for (const Channel& c : m_channels)
        n += c.timeZero >= 0 && c.range.empty();
    return n;
}

double ProfileSlicer::reachNs() const
{
    double r = 0;
    for (const Channel& c : m_channels)
        if (c.timeZero >= 0)
            r = std::max(r, (m_samples - 1 - c.timeZero) * m_sampleNs);
    return r;
}

void ProfileSlicer::addTraces(int channel, int firstTrace, const std::int16_t* data, int count)
{
    if (channel < 0 || channel >= channels() || !data || count <= 0 || m_samples <= 0)
        return;
    Channel& c = m_channels[std::size_t(channel)];
    // Example: nextTrace 11 and a batch of 5 from trace 9 give skip 2, keeping traces 11 to 13.
    if (firstTrace < c.nextTrace) { // already seen: keep what is new
        const int skip = c.nextTrace - firstTrace;
        if (skip >= count)
            return;
        data += std::size_t(skip) * std::size_t(m_samples);
        count -= skip;
        firstTrace = c.nextTrace;
    }
    c.nextTrace = firstTrace + count;
    if (c.timeZero >= 0) {
        valuesOf(c, firstTrace, data, count);
        return;
    }
    if (c.earlyCount == 0)
        c.earlyFirst = firstTrace;
    // Buffers only enough traces to reach timeZeroTraces; the rest of the batch goes straight to
    // values once calibrated.
    const int take = std::min(count, m_calibration.timeZeroTraces - c.earlyCount);
    c.early.insert(c.early.end(), data, data + std::size_t(take) * std::size_t(m_samples));
    c.earlyCount += take;
    if (c.earlyCount >= m_calibration.timeZeroTraces) {
        calibrateTimeZero(c);
        if (take < count)
            valuesOf(c, firstTrace + take, data + std::size_t(take) * std::size_t(m_samples), count - take);
    }
}

void ProfileSlicer::calibrateTimeZero(Channel& c)
{
    c.timeZero = findTimeZero(c.early.data(), c.earlyCount, m_samples);
    c.range = windowSamples(m_window, m_sampleNs, c.timeZero, m_samples);
    std::vector<std::int16_t> early;
    // The swap frees the buffer once its values are taken.
    early.swap(c.early);
    valuesOf(c, c.earlyFirst, early.data(), c.earlyCount);
}

void ProfileSlicer::valuesOf(Channel& c, int firstTrace, const std::int16_t* data, int count)
{
    if (c.range.empty())
        return;
    for (int k = 0; k < count; ++k) {
        const float v = sliceValue(data + std::size_t(k) * std::size_t(m_samples), m_samples, c.range, m_window.measure);
        c.pending.emplace_back(firstTrace + k, v);
        // The first gainTraces values are kept for the gain balance.
        if (c.firstValues.size() < std::size_t(m_calibration.gainTraces))
            c.firstValues.push_back(v);
    }
}

bool ProfileSlicer::calibrateGains(bool final)
{
    // Gains are fixed once computed; later values use them unchanged.
    if (!m_gains.empty())
        return true;
    std::vector<double> levels(m_channels.size(), 0.0);
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        const Channel& c = m_channels[i];
        // A channel outside the window has nothing to balance and waits for no one.
        if (c.timeZero >= 0 && c.range.empty())
            continue;
        // Before the final flush, every channel in the window must have its values, otherwise
        // nothing is flushed yet.
        if (!final && c.firstValues.size() < std::size_t(m_calibration.gainTraces))
            return false;
        levels[i] = median(std::vector<double>(c.firstValues.begin(), c.firstValues.end()));
    }
    std::vector<double> present;
    for (double l : levels)
        if (l > 0)
            present.push_back(l);
    const double target = median(present);
    m_gains.assign(m_channels.size(), 1.0);
    for (std::size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > 0 && target > 0)
            m_gains[i] = target / levels[i];
    return true;
}

long long ProfileSlicer::flush(SliceMosaic& mosaic, bool final)
{
    if (final)
        for (Channel& c : m_channels)
            if (c.timeZero < 0 && c.earlyCount > 0)
                calibrateTimeZero(c);
    if (!calibrateGains(final))
        return 0;
    long long added = 0;
    const double last = m_georef.lastPlaced();
    const std::vector<ChannelPlace>& places = m_georef.geometry().channels();
    for (std::size_t i = 0; i < m_channels.size(); ++i) {
        Channel& c = m_channels[i];
        const double g = m_gains[i];
        while (!c.pending.empty()) {
            const auto [trace, value] = c.pending.front();
            // pending is in trace order, so the first trace beyond the last fix stops this
            // channel.
            if (trace > last && !final)
                break; // waits for the next fix
            c.pending.pop_front();
            if (!m_georef.placed(trace) || i >= places.size()) {
                // Unplaced values are dropped and counted.
                ++m_unplaced;
                continue;
            }
            const PlanPoint p = m_georef.channel(int(i), trace);
            mosaic.add(p.east, p.north, float(value * g));
            ++added;
        }
    }
    return added;
}
