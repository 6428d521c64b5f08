/*
 * Turns arriving traces and periodic loss, GPS, disk and speed readings into per-channel states, a
 * summary and a log of alarm starts and ends. addTrace judges traces with TraceQc and steps three
 * Run trackers per channel, so an alarm changes only after its condition has held for `hold`
 * seconds. tick handles what depends on elapsed time alone. Until reset sizes the channel vectors,
 * every trace is ignored.
 */
#include "SurveyHealth.h"

#include "SettingsStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>

namespace {

// Rates are taken over at least this long, so a storing pass's batch does not make them jump.
constexpr double kRateWindow = 2.0;
// Spreads kept for learning a channel's level.
constexpr std::size_t kLearnTraces = 512;

// Overwrites `v` only when the whole text parses as a finite number within [lo, hi]. For
// AlarmHold, "2.5" gives 2.5, while "2.5s", "70" or a missing key keep the default.
void readLimit(const SettingsStore& store, const char* key, double lo, double hi, double& v)
{
    const std::string s = store.getString(QcSettings::kSection, key, "");
    double x = 0.0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
    if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(x) && x >= lo && x <= hi)
        v = x;
}

} // namespace

// Reads seven keys, each with its own bounds; a value out of range is dropped, not clamped.
void HealthLimits::read(const SettingsStore& store)
{
    readLimit(store, "AlarmHold", 0.0, 60.0, hold);
    readLimit(store, "SilentAfter", 0.1, 60.0, silentAfter);
    readLimit(store, "GpsMaxAge", 0.1, 600.0, gpsMaxAge);
    readLimit(store, "DiskMinutes", 0.0, 10000.0, diskMinutes);
    readLimit(store, "JudgedPerSecond", 10.0, 1e6, judgedPerSecond);
    readLimit(store, "LearnedFlatShare", 0.0, 1.0, learnedFlatShare);
    readLimit(store, "LearnSeconds", 0.0, 600.0, learnSeconds);
}

const char* healthAlarmName(HealthAlarm a)
{
    switch (a) {
    case HealthAlarm::Flat: return "flat";
    case HealthAlarm::Saturated: return "saturated";
    case HealthAlarm::Noisy: return "noisy";
    case HealthAlarm::Silent: return "silent";
    case HealthAlarm::Gps: return "gps";
    case HealthAlarm::GpsAge: return "gps_age";
    case HealthAlarm::Losses: return "losses";
    case HealthAlarm::Disk: return "disk";
    case HealthAlarm::Count: break;
    }
    return "";
}

std::string SurveyHealth::localTimeText()
{
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

SurveyHealth::SurveyHealth(const QcSettings& qc, const HealthLimits& limits)
    : m_qc(qc), m_limits(limits), m_judge(qc), m_clock(&SurveyHealth::localTimeText)
{
}

// A negative count is treated as zero. Every channel's rate window starts at `now`, and the
// counters, losses, log and data rate all restart.
void SurveyHealth::reset(int channels, double now)
{
    channels = std::max(channels, 0);
    m_judge = TraceQc(m_qc, channels);
    m_channels.assign(std::size_t(channels), Channel{});
    m_view.assign(std::size_t(channels), ChannelHealth{});
    for (int c = 0; c < channels; ++c) {
        m_view[std::size_t(c)].channel = c;
        m_channels[std::size_t(c)].rateFrom = now;
    }
    m_summary = HealthSummary{};
    m_log.clear();
    m_raised = 0;
    m_start = now;
    m_lastAny = -1.0;
    m_traceNumber = 0;
    m_lossQuietSince = -1.0;
    m_lossesKnown = false;
    m_rateFrom = now;
    m_bytes = 0.0;
    m_scratch.reserve(std::size_t(channels));
}

void SurveyHealth::raise(HealthAlarm a, int channel, std::int64_t trace)
{
    m_log.push_back({trace, m_clock ? m_clock() : std::string(), healthAlarmName(a), channel, true});
    // A noisy channel is shown and logged; the sound is for what makes a profile unusable.
    if (a != HealthAlarm::Noisy)
        ++m_raised;
}

void SurveyHealth::end(HealthAlarm a, int channel, std::int64_t trace)
{
    m_log.push_back({trace, m_clock ? m_clock() : std::string(), healthAlarmName(a), channel, false});
}

// A run of bad traces that lasts `hold` raises the alarm, logged at the run's
// first trace; a run of good ones as long ends it, at the first good trace.
void SurveyHealth::step(Run& r, HealthAlarm a, int channel, bool bad, std::int64_t number, double now)
{
    // With hold 1 s, bad traces at 10.0 s (trace 40) and 11.0 s raise the alarm at 11.0 s, logged
    // at trace 40. A good trace in between starts the run over.
    if (bad) {
        r.goodSince = -1.0;
        if (r.badSince < 0.0) {
            r.badSince = now;
            r.badFrom = number;
        }
        if (!r.active && now - r.badSince >= m_limits.hold) {
            r.active = true;
            raise(a, channel, r.badFrom);
        }
    } else {
        // Once an alarm is active, any bad trace clears goodSince, so the alarm ends only after an
        // unbroken good run of `hold` seconds.
        r.badSince = -1.0;
        if (!r.active)
            return;
        if (r.goodSince < 0.0) {
            r.goodSince = now;
            r.goodFrom = number;
        }
        if (now - r.goodSince >= m_limits.hold) {
            r.active = false;
            r.goodSince = -1.0;
            end(a, channel, r.goodFrom);
        }
    }
}

void SurveyHealth::addTrace(int channel, const std::int16_t* samples, int count, std::int64_t traceNumber, double now)
{
    // Out-of-range channels, null samples and empty traces are dropped without touching any count.
    if (channel < 0 || std::size_t(channel) >= m_channels.size() || !samples || count <= 0)
        return;
    Channel& ch = m_channels[std::size_t(channel)];
    ch.lastTrace = now;
    ch.nextNumber = traceNumber + 1;
    ++ch.rateCount;
    m_lastAny = std::max(m_lastAny, now);
    m_traceNumber = std::max(m_traceNumber, traceNumber + 1);
    m_bytes += 2.0 * count;
    // Any arriving trace ends a silence at once, with no hold.
    if (ch.silent) {
        ch.silent = false;
        end(HealthAlarm::Silent, channel, traceNumber);
    }
    // With stride 2, only every second trace is judged, while the counts above still see every
    // trace.
    if (++ch.skipped < ch.stride)
        return;
    ch.skipped = 0;
    const TraceVerdict v = m_judge.addTrace(channel, samples, count);
    // Filler traces count toward rates, but they are neither judged, learned from nor shown in
    // `traces`.
    if (v.filler)
        return;
    ++m_view[std::size_t(channel)].traces;
    if (ch.firstTrace < 0.0)
        ch.firstTrace = now;
    // Learning lasts until learnedFlat becomes positive; at most 512 spreads are kept.
    if (ch.learnedFlat <= 0.0 && ch.firstTrace >= 0.0) {
        // The channel's own level from its first seconds: a dead receiver can
        // still show some noise above the fixed threshold.
        if (ch.learning.size() < kLearnTraces)
            ch.learning.push_back(v.rms);
        if (now - ch.firstTrace >= m_limits.learnSeconds && !ch.learning.empty()) {
            // With a median spread of 500 and share 0.02, traces below 10 count as flat. The 1e-9
            // floor keeps a zero median from starting the learning again.
            const auto mid = ch.learning.begin() + std::ptrdiff_t(ch.learning.size() / 2);
            std::nth_element(ch.learning.begin(), mid, ch.learning.end());
            ch.learnedFlat = std::max(*mid * m_limits.learnedFlatShare, 1e-9);
            ch.learning = {};
        }
    }
    // A trace is flat by TraceQc's fixed test or by this channel's learned level; before learning,
    // that level is 0.
    const bool flat = v.flat || v.rms < ch.learnedFlat;
    step(ch.runs[0], HealthAlarm::Flat, channel, flat, traceNumber, now);
    step(ch.runs[1], HealthAlarm::Saturated, channel, v.saturated, traceNumber, now);
    // A clipping trace's late part is loud too; it is saturated, not noisy.
    step(ch.runs[2], HealthAlarm::Noisy, channel, v.noisy && !v.saturated, traceNumber, now);
    refreshView(channel);
}

void SurveyHealth::refreshView(int channel)
{
    const Channel& ch = m_channels[std::size_t(channel)];
    ChannelHealth& h = m_view[std::size_t(channel)];
    h.flat = ch.runs[0].active;
    h.saturated = ch.runs[1].active;
    h.noisy = ch.runs[2].active;
    h.silent = ch.silent;
    // Silence outranks flat, flat outranks saturated, and saturated outranks noisy, so the cell
    // shows one state even when several alarms are active.
    h.state = h.silent ? QcStatus::Silent
              : h.flat ? QcStatus::Flat
              : h.saturated ? QcStatus::Saturated
              : h.noisy ? QcStatus::Noisy
                        : QcStatus::Ok;
}

void SurveyHealth::setLosses(const HealthLosses& l, double now)
{
    const HealthLosses before = m_summary.losses;
    m_summary.losses = l;
    // The first report is compared with all-zero counters and later reports with the previous one.
    // The alarm ends only when a call finds `hold` seconds without change.
    const bool moved = m_lossesKnown ? !(l == before) : !(l == HealthLosses{});
    m_lossesKnown = true;
    if (moved) {
        m_lossQuietSince = now;
        if (!m_summary.lossAlarm) {
            m_summary.lossAlarm = true;
            raise(HealthAlarm::Losses, -1, m_traceNumber);
        }
    } else if (m_summary.lossAlarm && now - m_lossQuietSince >= m_limits.hold) {
        m_summary.lossAlarm = false;
        end(HealthAlarm::Losses, -1, m_traceNumber);
    }
}

void SurveyHealth::setGps(const HealthGps& g, double)
{
    m_summary.gps = g;
    // Neither GPS alarm can be active without an attached receiver. While attached, a negative age
    // counts as too old.
    const bool quality = g.attached && !g.acceptable;
    const bool old = g.attached && (g.age < 0.0 || g.age > m_limits.gpsMaxAge);
    if (quality != m_summary.gpsAlarm) {
        m_summary.gpsAlarm = quality;
        quality ? raise(HealthAlarm::Gps, -1, m_traceNumber) : end(HealthAlarm::Gps, -1, m_traceNumber);
    }
    if (old != m_summary.gpsAgeAlarm) {
        m_summary.gpsAgeAlarm = old;
        old ? raise(HealthAlarm::GpsAge, -1, m_traceNumber) : end(HealthAlarm::GpsAge, -1, m_traceNumber);
    }
}

void SurveyHealth::setDisk(double freeBytes, double) { m_summary.freeBytes = freeBytes; }

void SurveyHealth::setSpeed(double metresPerSecond, double workload)
{
    m_summary.speed = metresPerSecond;
    m_summary.workload = workload;
    // The workload is the share of the unit's capacity the speed uses.
    m_summary.maxSpeed = metresPerSecond > 0.0 && workload > 0.0 ? metresPerSecond / workload : -1.0;
}

void SurveyHealth::tick(double now)
{
    // Silence: others kept coming while this one did not.
    for (std::size_t c = 0; c < m_channels.size(); ++c) {
        Channel& ch = m_channels[c];
        // A channel that never delivered counts from the profile start. With silentAfter 1 s, its
        // last trace at 8.5 s and the newest trace at 10.0 s, it turns silent.
        const double last = ch.lastTrace < 0.0 ? m_start : ch.lastTrace;
        if (!ch.silent && m_lastAny >= 0.0 && m_lastAny - last >= m_limits.silentAfter) {
            ch.silent = true;
            raise(HealthAlarm::Silent, int(c), ch.nextNumber);
        }
        // Windows last at least 2 s: 1000 traces in 2 s give 500 per second, and with
        // judgedPerSecond 400 the stride becomes int(1.25) = 1.
        if (now - ch.rateFrom >= kRateWindow) {
            m_view[c].tracesPerSecond = double(ch.rateCount) / (now - ch.rateFrom);
            ch.stride = std::max(1, int(m_view[c].tracesPerSecond / m_limits.judgedPerSecond));
            ch.rateFrom = now;
            ch.rateCount = 0;
        }
        refreshView(int(c));
    }
    m_scratch.clear();
    for (const ChannelHealth& h : m_view)
        m_scratch.push_back(h.tracesPerSecond);
    if (!m_scratch.empty()) {
        const auto mid = m_scratch.begin() + std::ptrdiff_t(m_scratch.size() / 2);
        std::nth_element(m_scratch.begin(), mid, m_scratch.end());
        m_summary.tracesPerSecond = *mid;
    }
    if (now - m_rateFrom >= kRateWindow) {
        m_summary.bytesPerSecond = m_bytes / (now - m_rateFrom);
        m_rateFrom = now;
        m_bytes = 0.0;
    }
    const HealthSummary& s = m_summary;
    // For example, 6e9 free bytes at 1e7 bytes per second give 10 minutes, which is not below the
    // default limit. Without a data rate, the value stays -1 and the disk alarm stays off.
    m_summary.diskMinutes = s.freeBytes >= 0.0 && s.bytesPerSecond > 0.0 ? s.freeBytes / s.bytesPerSecond / 60.0 : -1.0;
    const bool low = s.diskMinutes >= 0.0 && s.diskMinutes < m_limits.diskMinutes;
    if (low != m_summary.diskAlarm) {
        m_summary.diskAlarm = low;
        low ? raise(HealthAlarm::Disk, -1, m_traceNumber) : end(HealthAlarm::Disk, -1, m_traceNumber);
    }
}

bool SurveyHealth::anyAlarm() const
{
    for (const ChannelHealth& h : m_view)
        if (h.alarm())
            return true;
    const HealthSummary& s = m_summary;
    return s.lossAlarm || s.gpsAlarm || s.gpsAgeAlarm || s.diskAlarm;
}
