#pragma once
// A small stored profile whose every trace is known: four channels 10 cm
// apart across the array, a direct wave near the top of each trace, a weak
// background, and one buried reflector under one channel for a run of
// traces. Written through the storage classes, so the slice reads exactly
// what a measurement leaves on disk.
#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace slicetest {

namespace fs = std::filesystem;

inline constexpr int kSamples = 128;
inline constexpr double kSampleNs = 0.5;     // ns between samples
inline constexpr int kDirectWave = 10;       // onset of the direct wave, samples
inline constexpr double kSpacing = 0.10;     // m between channels
inline constexpr double kTraceStep = 0.02;   // m between traces along the line

enum class Positions { None, TotalStation, Gps, Wheel };

struct TestProfile {
    std::string name = "P_001";
    int channels = 4;
    int traces = 100;
    Positions positions = Positions::TotalStation;
    int positionsUntil = 0; // the receiver's last fix on this trace (0: to the end)
    double startEast = 100.01, startNorth = 200.0; // TS: local metres; GPS: metres from the centre
    double headingDeg = 0.0;
    int anomalyChannel = 2;
    int anomalyFirst = 41, anomalyLast = 50; // traces
    int anomalyAt = 60;                      // samples after time zero (30 ns)
    int anomalyLength = 8;
    std::vector<int> delay;    // extra samples before channel c's direct wave
    std::vector<double> gains; // channel c recorded this much louder
};

// The right offset of channel c (m).
inline double channelRight(int c, int channels) { return (c - (channels - 1) / 2.0) * kSpacing; }

inline std::vector<std::int16_t> traceOf(const TestProfile& s, int channel, int trace)
{
    const int delay = channel < int(s.delay.size()) ? s.delay[std::size_t(channel)] : 0;
    const double gain = channel < int(s.gains.size()) ? s.gains[std::size_t(channel)] : 1.0;
    std::vector<double> v(kSamples, 0.0);
    // Background: a small deterministic ripple, the same level on every channel.
    for (int i = 0; i < kSamples; ++i)
        v[std::size_t(i)] = 40.0 * std::sin(0.9 * i + 0.37 * trace + 1.3 * channel);
    const int tz = kDirectWave + delay;
    for (int i = 0; i < 4 && tz + i < kSamples; ++i)
        v[std::size_t(tz + i)] += (i % 2 ? -4000.0 : 4000.0);
    if (channel == s.anomalyChannel && trace >= s.anomalyFirst && trace <= s.anomalyLast)
        for (int i = 0; i < s.anomalyLength && tz + s.anomalyAt + i < kSamples; ++i)
            v[std::size_t(tz + s.anomalyAt + i)] += (i % 2 ? -1500.0 : 1500.0);
    std::vector<std::int16_t> out(kSamples);
    for (int i = 0; i < kSamples; ++i)
        out[std::size_t(i)] = std::int16_t(std::lround(std::clamp(v[std::size_t(i)] * gain + 200.0, -32000.0, 32000.0)));
    return out;
}

inline void writeProfile(const fs::path& dir, const TestProfile& s)
{
    CProfile templ(0, "", kSamples);
    templ.rd3Path = (dir / (s.name + ".rd3")).string();
    templ.channels = s.channels;
    templ.frequencySteps = 1;
    templ.systemCalibration = kSampleNs / 1000.0;
    if (s.positions == Positions::Wheel) {
        templ.triggerMode = 0;
        templ.triggerCode = 0;
        templ.interval = kTraceStep;
    } else {
        templ.triggerMode = 1;
        templ.triggerCode = 128;
        templ.interval = 0.05; // seconds
    }
    ChannelOrderTable order;
    order.setChannelCount(s.channels);
    for (int c = 0; c < s.channels; ++c)
        order.rows[std::size_t(c)] = {1, "T" + std::to_string(c + 1) + "R" + std::to_string(c + 1),
                                      float(channelRight(c, s.channels)), 0.0f, 1};
    order.BuildChannelNames(s.channels);
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);
    for (auto& p : set.profiles) {
        for (int t = 1; t <= s.traces; ++t)
            ASSERT_EQ(p->WriteTrace(traceOf(s, p->channelIndex, t).data()), 0);
        p->tracesStored = s.traces;
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    if (s.positions == Positions::TotalStation || s.positions == Positions::Gps) {
        ASSERT_EQ(set.positions.CreatePositionFile((dir / s.name).string()), 0);
        const double h = s.headingDeg * M_PI / 180.0;
        const int lastFix = s.positionsUntil > 0 ? s.positionsUntil : s.traces;
        for (int t = 1; t <= lastFix; t += 9) {
            PositionRecord r;
            r.traceNumber = t;
            r.east = s.startEast + (t - 1) * kTraceStep * std::sin(h);
            r.north = s.startNorth + (t - 1) * kTraceStep * std::cos(h);
            r.fixQuality = s.positions == Positions::Gps ? 4 : 10;
            set.positions.AppendPosition(r);
        }
        if (s.positionsUntil > 0) {
            set.CloseAll(false);
            return;
        }
        PositionRecord last;
        last.traceNumber = s.traces;
        last.east = s.startEast + (s.traces - 1) * kTraceStep * std::sin(h);
        last.north = s.startNorth + (s.traces - 1) * kTraceStep * std::cos(h);
        last.fixQuality = s.positions == Positions::Gps ? 4 : 10;
        set.positions.AppendPosition(last);
    }
    set.CloseAll(false);
}

inline constexpr double kLat0 = 59.9, kLon0 = 10.75;

inline void writeCentre(const fs::path& dir)
{
    delva::test::writeFileBytes(dir / "gps_local.csc", "GPS: Center of the Local Coordinate System\n"
                                                       "59.90000000000 10.75000000000 100.00000000000");
}

} // namespace slicetest
