#pragma once
// The survey's health while a profile is measured: every channel's state from
// its traces as they arrive (judged by the same TraceQc as `delva qc`), the
// loss counters, the GPS fix, the disk, the speed, and the alarms raised and
// ended on the way, each with its trace number and time. Plain C++: the
// strip, `delva acquire` and the tests drive it with their own clock.
//
// Times are seconds on any steady clock, given by the caller.
//   flat / saturated / noisy  the channel's traces were so for `hold` seconds
//                             running (flat also: a spread below `learnedFlatShare`
//                             of the channel's own median from its first seconds);
//                             running; it ends after `hold` seconds of good traces;
//   silent                    no trace for `silentAfter` seconds while another
//                             channel's traces kept coming; ends with the next trace;
//   gps                       the fix is below the quality asked for;
//   gps_age                   the last fix is older than `gpsMaxAge`;
//   losses                    a loss counter moved; ends after `hold` quiet seconds;
//   disk                      less than `diskMinutes` of free space at the data rate.

#include "QcRecord.h"
#include "TraceQc.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SettingsStore;

struct HealthLimits {
    double hold = 1.0;        // s a trace condition must last to raise or end an alarm
    double silentAfter = 1.0; // s without a trace while others arrive
    double gpsMaxAge = 2.0;   // s
    double diskMinutes = 10.0;
    // Traces judged per second and channel at most: above it every n-th is,
    // so the live judgement stays cheap at the highest rates (alarm trace
    // numbers are then as exact as n).
    double judgedPerSecond = 400.0;
    // A trace is flat too when its spread falls below this share of the
    // channel's median spread, learned over its first `learnSeconds`.
    double learnedFlatShare = 0.02;
    double learnSeconds = 2.0;

    // From the [qc] section: AlarmHold, SilentAfter, GpsMaxAge, DiskMinutes, JudgedPerSecond.
    // Missing or out-of-range values keep their defaults.
    void read(const SettingsStore& store);
};

enum class HealthAlarm { Flat, Saturated, Noisy, Silent, Gps, GpsAge, Losses, Disk, Count };
const char* healthAlarmName(HealthAlarm a);

struct ChannelHealth {
    int channel = 0;
    std::uint64_t traces = 0;      // judged since the start
    double tracesPerSecond = 0.0;  // over the last few seconds
    QcStatus state = QcStatus::Ok; // what the cell shows
    bool flat = false, saturated = false, noisy = false, silent = false; // alarms active
    bool alarm() const { return flat || saturated || noisy || silent; }
};

// Fix qualities as the GGA sentence numbers them.
struct HealthGps {
    bool attached = false;
    int quality = 0;       // 0 none, 1 autonomous, 2 differential, 4 RTK fixed, 5 RTK float, ...
    int satellites = -1;   // -1: not reported
    double hdop = -1.0;    // negative: not reported
    double age = -1.0;     // s since the last fix; negative: none yet
    bool acceptable = false; // of a quality the operator asked for
};

struct HealthLosses {
    std::uint64_t fillers = 0, lostMessages = 0, kernelDrops = 0, ringDrops = 0;
    bool operator==(const HealthLosses&) const = default;
};

struct HealthSummary {
    double tracesPerSecond = 0.0;  // per channel, the median of the channels
    double speed = -1.0;           // m/s; negative: unknown (no wheel)
    double maxSpeed = -1.0;        // m/s the stacks, samples and channels allow; negative: unknown
    double workload = 0.0;         // quotient of the unit's capacity in use (1: at the limit)
    HealthLosses losses;
    HealthGps gps;
    double freeBytes = -1.0;       // negative: unknown
    double bytesPerSecond = 0.0;   // data written
    double diskMinutes = -1.0;     // negative: unknown (nothing written yet)
    bool lossAlarm = false, gpsAlarm = false, gpsAgeAlarm = false, diskAlarm = false;
};

class SurveyHealth {
public:
    explicit SurveyHealth(const QcSettings& qc = {}, const HealthLimits& limits = {});

    // A new profile of `channels` channels from time `now`: everything starts over.
    void reset(int channels, double now);
    int channels() const { return int(m_channels.size()); }

    // One trace of `channel` (0-based) that arrived at `now`, number `traceNumber`
    // in the channel's file. Channels beyond the count are ignored.
    void addTrace(int channel, const std::int16_t* samples, int count, std::int64_t traceNumber, double now);
    void setLosses(const HealthLosses& l, double now);
    void setGps(const HealthGps& g, double now);
    void setDisk(double freeBytes, double now);
    // Speed along the profile and the unit's workload quotient; the highest
    // speed follows from both.
    void setSpeed(double metresPerSecond, double workload);
    // What depends on time alone: silence, rates, the disk's minutes.
    void tick(double now);

    const std::vector<ChannelHealth>& channelHealth() const { return m_view; }
    const HealthSummary& summary() const { return m_summary; }
    const std::vector<QcAlarm>& alarmLog() const { return m_log; }
    // Alarms raised since the reset, noisy channels aside (the sound plays when this grows).
    std::uint64_t alarmsRaised() const { return m_raised; }
    bool anyAlarm() const;

    // Wall-clock text of the log ("YYYY-MM-DDTHH:MM:SS", local); replaceable for tests.
    void setClock(std::function<std::string()> clock) { m_clock = std::move(clock); }
    static std::string localTimeText();

private:
    struct Run {
        bool active = false;
        double badSince = -1.0, goodSince = -1.0; // negative: no run
        std::int64_t badFrom = 0, goodFrom = 0;
    };
    struct Channel {
        Run runs[3]; // flat, saturated, noisy
        bool silent = false;
        double lastTrace = -1.0;
        std::int64_t nextNumber = 0;
        // Rate: traces counted since `rateFrom`.
        double rateFrom = 0.0;
        std::uint64_t rateCount = 0;
        int stride = 1, skipped = 0; // every `stride`-th trace is judged
        double firstTrace = -1.0;
        std::vector<double> learning; // spreads of the first seconds
        double learnedFlat = 0.0;     // spread below which a trace is flat; 0: not learned
    };
    void raise(HealthAlarm a, int channel, std::int64_t trace);
    void end(HealthAlarm a, int channel, std::int64_t trace);
    void step(Run& r, HealthAlarm a, int channel, bool bad, std::int64_t number, double now);
    void refreshView(int channel);

    QcSettings m_qc;
    HealthLimits m_limits;
    TraceQc m_judge;
    std::vector<Channel> m_channels;
    std::vector<ChannelHealth> m_view;
    HealthSummary m_summary;
    std::vector<QcAlarm> m_log;
    std::uint64_t m_raised = 0;
    double m_start = 0.0, m_lastAny = -1.0;
    std::int64_t m_traceNumber = 0; // the highest trace number seen, plus one
    double m_lossQuietSince = -1.0;
    bool m_lossesKnown = false;
    // Data rate: bytes since `m_rateFrom`.
    double m_rateFrom = 0.0, m_bytes = 0.0;
    std::vector<double> m_scratch;
    std::function<std::string()> m_clock;
};
