// The survey's health from streams of traces and counters: each channel fault
// is flagged on its channel only, begins at the first bad trace once it lasted
// the hold time, and ends at the first good trace once that lasted as long.
#include "MemorySettingsStore.h"
#include "SurveyHealth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSamples = 256;
constexpr int kChannels = 6;
constexpr double kRate = 100.0; // traces per second per channel

// Weak: no wavelet, only a little noise above the fixed flat threshold (a
// dead receiver's own noise), flat by the channel's learned level.
enum class Kind { Good, Flat, Saturated, Noisy, Silent, Weak };

// A wavelet early in the trace over a DC level, with a little noise.
std::vector<std::int16_t> makeTrace(Kind k, std::mt19937& rng, int dc = 1200)
{
    std::vector<std::int16_t> t(kSamples);
    std::uniform_int_distribution<int> noise(-60, 60), loud(-6000, 6000), tiny(-1, 1), weak(-20, 20);
    const double amplitude = k == Kind::Saturated ? 90000.0 : 8000.0;
    for (int i = 0; i < kSamples; ++i) {
        const double x = (i - 40) / 6.0;
        double v = dc + amplitude * (1 - 2 * x * x) * std::exp(-x * x);
        if (k == Kind::Flat)
            v = dc + tiny(rng);
        else if (k == Kind::Weak)
            v = dc + weak(rng);
        else
            v += k == Kind::Noisy ? loud(rng) : noise(rng);
        t[std::size_t(i)] = std::int16_t(std::clamp(std::lround(v), -32768L, 32767L));
    }
    return t;
}

struct Stream {
    const char* name;
    Kind fault;
    const char* alarm; // kind in the log
};

// Test names stay the same from build to build.
void PrintTo(const Stream& s, std::ostream* os) { *os << s.name; }

class ChannelFaults : public ::testing::TestWithParam<Stream> {};

// Channel 2 goes bad at trace 300 and heals at trace 700 of 1200; the others stay good.
TEST_P(ChannelFaults, FlaggedOnItsChannelWithTheTraceNumbersOfBeginAndEnd)
{
    const Stream s = GetParam();
    SurveyHealth h;
    h.setClock([] { return std::string("2026-12-17T04:00:00"); });
    h.reset(kChannels, 0.0);
    std::mt19937 rng(7);
    constexpr int kBad = 2, kFrom = 300, kTo = 700, kTotal = 1200;
    std::int64_t numbers[kChannels] = {};
    bool sawAlarmWhileBad = false, alarmAfterHeal = true;
    for (int k = 0; k < kTotal; ++k) {
        const double now = k / kRate;
        for (int c = 0; c < kChannels; ++c) {
            const bool bad = c == kBad && k >= kFrom && k < kTo;
            if (bad && s.fault == Kind::Silent)
                continue;
            const auto t = makeTrace(bad ? s.fault : Kind::Good, rng);
            h.addTrace(c, t.data(), kSamples, numbers[c]++, now);
        }
        if (k % 10 == 0)
            h.tick(now);
        if (k == kTo - 1)
            sawAlarmWhileBad = h.channelHealth()[kBad].alarm() && h.anyAlarm();
        if (k == kTotal - 1)
            alarmAfterHeal = h.anyAlarm();
    }
    EXPECT_TRUE(sawAlarmWhileBad);
    EXPECT_FALSE(alarmAfterHeal);
    const auto& log = h.alarmLog();
    ASSERT_EQ(log.size(), 2u) << s.name;
    EXPECT_EQ(log[0].kind, s.alarm);
    EXPECT_EQ(log[0].channel, kBad);
    EXPECT_TRUE(log[0].active);
    EXPECT_EQ(log[0].time, "2026-12-17T04:00:00");
    EXPECT_EQ(log[1].kind, s.alarm);
    EXPECT_EQ(log[1].channel, kBad);
    EXPECT_FALSE(log[1].active);
    if (s.fault == Kind::Silent) {
        // Its file stopped growing at trace 300 and grows on from there.
        EXPECT_EQ(log[0].trace, kFrom);
        EXPECT_EQ(log[1].trace, kFrom);
    } else {
        EXPECT_EQ(log[0].trace, kFrom);
        EXPECT_EQ(log[1].trace, kTo);
    }
    // The sound is for what makes a profile unusable.
    EXPECT_EQ(h.alarmsRaised(), s.fault == Kind::Noisy ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Streams, ChannelFaults,
                         ::testing::Values(Stream{"flat", Kind::Flat, "flat"},
                                           Stream{"saturated", Kind::Saturated, "saturated"},
                                           Stream{"noisy", Kind::Noisy, "noisy"},
                                           Stream{"silent", Kind::Silent, "silent"},
                                           Stream{"weak", Kind::Weak, "flat"}),
                         [](const auto& i) { return std::string(i.param.name); });

// A fault shorter than the hold time is no alarm; every channel stopping at
// once (the operator stood still) is no silence.
TEST(SurveyHealth, ShortGlitchesAndAStopOfEveryChannelRaiseNothing)
{
    SurveyHealth h;
    h.reset(kChannels, 0.0);
    std::mt19937 rng(3);
    std::int64_t n = 0;
    for (int k = 0; k < 600; ++k) {
        const double now = k < 300 ? k / kRate : 10.0 + k / kRate; // 10 s standing still
        for (int c = 0; c < kChannels; ++c) {
            const bool glitch = c == 1 && k >= 100 && k < 150; // half a second
            const auto t = makeTrace(glitch ? Kind::Flat : Kind::Good, rng);
            h.addTrace(c, t.data(), kSamples, n, now);
        }
        ++n;
        h.tick(now);
    }
    EXPECT_NEAR(h.channelHealth()[0].tracesPerSecond, kRate, 15.0);
    h.tick(20.0);
    EXPECT_TRUE(h.alarmLog().empty()) << h.alarmLog().front().kind;
}

// At 1,200 traces a second only every third trace is judged (400 a second at
// most), and a fault is still found, at a trace number as exact as that.
TEST(SurveyHealth, AtHighRatesEveryNthTraceIsJudgedAndFaultsAreStillFound)
{
    SurveyHealth h;
    h.reset(4, 0.0);
    std::mt19937 rng(11);
    const auto good = makeTrace(Kind::Good, rng), flat = makeTrace(Kind::Flat, rng);
    constexpr int kFault = 3000, kTotal = 6000;
    for (int k = 0; k < kTotal; ++k) {
        const double now = k / 1200.0;
        for (int c = 0; c < 4; ++c)
            h.addTrace(c, (c == 1 && k >= kFault ? flat : good).data(), kSamples, k, now);
        if (k % 60 == 0)
            h.tick(now);
    }
    ASSERT_EQ(h.alarmLog().size(), 1u);
    EXPECT_EQ(h.alarmLog()[0].kind, "flat");
    EXPECT_EQ(h.alarmLog()[0].channel, 1);
    EXPECT_GE(h.alarmLog()[0].trace, kFault);
    EXPECT_LT(h.alarmLog()[0].trace, kFault + 3);
    // Two seconds judged whole to learn the rate, the rest one in three.
    EXPECT_NEAR(double(h.channelHealth()[0].traces), 2400 + 3600 / 3.0, 60.0);
}

// The summary's alarms: losses, the receiver's quality and age, the disk.
TEST(SurveyHealth, SummaryAlarmsBeginAndEndWithTheTraceNumberOfTheirTime)
{
    SurveyHealth h;
    h.reset(2, 0.0);
    std::mt19937 rng(5);
    HealthGps rtk;
    rtk.attached = true;
    rtk.quality = 4;
    rtk.acceptable = true;
    rtk.age = 0.2;
    std::int64_t n = 0;
    const auto feed = [&](double from, double to) {
        for (long k = std::lround(from * kRate); k < std::lround(to * kRate); ++k) {
            const double t = k / kRate;
            for (int c = 0; c < 2; ++c) {
                const auto tr = makeTrace(Kind::Good, rng);
                h.addTrace(c, tr.data(), kSamples, n, t);
            }
            ++n;
        }
    };
    h.setDisk(1e12, 0.0);
    h.setGps(rtk, 0.0);
    h.setLosses({}, 0.0);
    feed(0.0, 3.0);
    h.tick(3.0);
    ASSERT_TRUE(h.alarmLog().empty());

    HealthGps fl = rtk;
    fl.quality = 5;
    fl.acceptable = false;
    h.setGps(fl, 3.0);       // RTK float: below what was asked
    feed(3.0, 4.0);
    h.setGps(rtk, 4.0);      // back to RTK fixed
    HealthGps old = rtk;
    old.age = 2.5;
    feed(4.0, 5.0);
    h.setGps(old, 5.0);      // the receiver stopped talking
    h.setLosses({0, 3, 0, 0}, 5.0);
    feed(5.0, 6.5);
    h.setLosses({0, 3, 0, 0}, 6.5); // quiet again for more than the hold
    h.setGps(rtk, 6.5);

    const auto& log = h.alarmLog();
    ASSERT_EQ(log.size(), 6u);
    const auto at = [&](std::size_t i, const char* kind, bool active, std::int64_t trace) {
        EXPECT_EQ(log[i].kind, kind) << i;
        EXPECT_EQ(log[i].active, active) << i;
        EXPECT_EQ(log[i].trace, trace) << i;
        EXPECT_EQ(log[i].channel, -1) << i;
    };
    at(0, "gps", true, 300);
    at(1, "gps", false, 400);
    at(2, "gps_age", true, 500);
    at(3, "losses", true, 500);
    at(4, "losses", false, 650);
    at(5, "gps_age", false, 650);

    // 2 channels × 256 samples × 2 bytes × 100 per second: 102,400 bytes/s;
    // 30 MB last under 5 minutes.
    h.setDisk(30e6, 6.5);
    feed(6.5, 9.0);
    h.tick(9.0);
    EXPECT_NEAR(h.summary().bytesPerSecond, 102400.0, 6000.0);
    EXPECT_NEAR(h.summary().diskMinutes, 30e6 / 102400.0 / 60.0, 0.5);
    EXPECT_TRUE(h.summary().diskAlarm);
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log.back().kind, "disk");
}

// Speed against what the unit allows: the workload is the share in use.
TEST(SurveyHealth, HighestSpeedFollowsFromTheWorkload)
{
    SurveyHealth h;
    h.setSpeed(1.5, 0.75);
    EXPECT_DOUBLE_EQ(h.summary().maxSpeed, 2.0);
    h.setSpeed(-1.0, 0.5);
    EXPECT_LT(h.summary().maxSpeed, 0.0);
}

TEST(SurveyHealth, LimitsComeFromTheQcSectionAndBadValuesKeepTheDefaults)
{
    MemorySettingsStore store;
    store.setString("qc", "AlarmHold", "2.5");
    store.setString("qc", "GpsMaxAge", "-1");
    store.setString("qc", "DiskMinutes", "5x");
    store.setString("qc", "SilentAfter", "3");
    HealthLimits l;
    l.read(store);
    EXPECT_DOUBLE_EQ(l.hold, 2.5);
    EXPECT_DOUBLE_EQ(l.gpsMaxAge, 2.0);
    EXPECT_DOUBLE_EQ(l.diskMinutes, 10.0);
    EXPECT_DOUBLE_EQ(l.silentAfter, 3.0);
}

} // namespace
