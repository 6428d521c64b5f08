// Channel health judged per trace and per channel, the QC record's JSON, and
// the read-only scan of stored profiles.
#include "CProfile.h"
#include "QcProfileScan.h"
#include "QcRecord.h"
#include "QcTraceFollower.h"
#include "TempDir.h"
#include "TraceQc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

// Samples per trace, used for every synthetic trace and for every stored profile below.
constexpr int kN = 256;
using Trace = std::vector<std::int16_t>;

// A pulse early in the trace and noise of `sigma` everywhere, on a DC level.
Trace signal(std::mt19937& rng, double sigma, double amplitude = 8000.0, double dc = 400.0)
{
    std::normal_distribution<double> noise(0.0, sigma);
    Trace t(kN);
    for (int i = 0; i < kN; ++i) {
        // x is zero at sample 40 and grows by 1 every 6 samples, so the wavelet peaks at sample 40
        // with dc + amplitude, which is 8400 with the defaults.
        const double x = (i - 40) / 6.0;
        const double v = dc + amplitude * (1 - 2 * x * x) * std::exp(-x * x) + noise(rng);
        // The value is clamped before the cast so that a large amplitude saturates at the int16
        // limits instead of wrapping.
        t[std::size_t(i)] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return t;
}

TEST(TraceQc, EachTraceIsJudgedOnItsOwn)
{
    std::mt19937 rng(3);
    struct Case {
        const char* what;
        std::function<Trace()> make;
        // The aggregate order is filler, flat, saturated, noisy, as the filler and clipped cases
        // show; {} expects all four flags false.
        TraceVerdict expect;
    } cases[] = {
        {"signal on a DC level", [&] { return signal(rng, 50); }, {}},
        {"constant level", [] { return Trace(kN, 1234); }, {false, true, false, false}},
        {"last bit toggling", [] { Trace t(kN, -300); for (int i = 0; i < kN; i += 2) t[i] = -297; return t; },
         {false, true, false, false}},
        {"weak but present signal", [&] { return signal(rng, 12, 0, 0); }, {}},
        {"clipped by the converter",
         [] { Trace t(kN); for (int i = 0; i < kN; ++i) t[i] = std::int16_t(std::clamp(60000.0 * std::sin(i / 5.0), -32768.0, 32767.0)); return t; },
         {false, false, true, false}},
        {"two samples at the limit (under 1 %)", [&] { Trace t = signal(rng, 50); t[10] = 32767; t[11] = -32768; return t; }, {}},
        {"filler", [] { return Trace(kN, 30000); }, {true, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TraceQc qc;
        const Trace t = c.make();
        // A fresh TraceQc for each case means that no earlier trace can affect the verdict.
        const TraceVerdict v = qc.addTrace(0, t.data(), kN);
        EXPECT_EQ(v.filler, c.expect.filler);
        EXPECT_EQ(v.flat, c.expect.flat);
        EXPECT_EQ(v.saturated, c.expect.saturated);
        EXPECT_EQ(v.noisy, c.expect.noisy);
    }
}

TEST(TraceQc, NoisyIsMeasuredAgainstTheOtherChannels)
{
    std::mt19937 rng(5);
    // Two channels are too few to tell which one is off.
    TraceQc two;
    for (int k = 0; k < 50; ++k) {
        two.addTrace(0, signal(rng, 40).data(), kN);
        // Channel 1 has 25 times the noise of channel 0, yet with only two channels it is never
        // flagged.
        EXPECT_FALSE(two.addTrace(1, signal(rng, 1000).data(), kN).noisy);
    }
    // Among five, the one with ten times the noise is; a strong signal is not noise.
    TraceQc five;
    for (int k = 0; k < 200; ++k)
        for (int ch = 0; ch < 5; ++ch) {
            // Channel 2 gets ten times the noise; channel 4 gets a pulse almost four times larger
            // with the same noise, and it must stay Ok.
            const Trace t = ch == 2 ? signal(rng, 400) : signal(rng, 40, ch == 4 ? 30000.0 : 8000.0);
            five.addTrace(ch, t.data(), kN);
        }
    const auto r = five.results();
    EXPECT_EQ(r[2].status, QcStatus::Noisy);
    EXPECT_GT(r[2].noisyShare(), 0.95);
    for (int ch : {0, 1, 3, 4})
        EXPECT_EQ(r[ch].status, QcStatus::Ok) << ch;
    // Both the per-channel floor and the reference stay near 40, so the one noisy channel out of
    // five does not pull the reference towards 400.
    EXPECT_NEAR(r[0].noiseFloor, 40.0, 6.0);
    EXPECT_NEAR(five.referenceNoise(), 40.0, 6.0);
}

TEST(TraceQc, ChannelStatusFollowsTheShareOfBadTraces)
{
    std::mt19937 rng(7);
    const Trace flat(kN, 50);
    // 100 traces each; channel 0 flat in 4 (under the 5 % default), channel 1
    // in 6, channel 2 only fillers, channel 4 never heard (channel 3 sound).
    TraceQc qc;
    for (int k = 0; k < 100; ++k) {
        qc.addTrace(0, (k < 4 ? flat : signal(rng, 40)).data(), kN);
        // k % 16 == 0 holds for k = 0, 16, …, 96, which is 7 of 100 traces and above the 5 %
        // share, as r[1].flat confirms.
        qc.addTrace(1, (k % 16 == 0 ? flat : signal(rng, 40)).data(), kN);
        qc.addTrace(2, Trace(kN, 30000).data(), kN);
        qc.addTrace(3, signal(rng, 40).data(), kN);
    }
    // Channel 4 never received a trace; setChannels makes it appear in the results anyway, as
    // Silent.
    qc.setChannels(5);
    const auto r = qc.results();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].status, QcStatus::Ok);
    EXPECT_EQ(r[0].flat, 4u);
    EXPECT_EQ(r[1].status, QcStatus::Flat);
    EXPECT_EQ(r[1].flat, 7u);
    EXPECT_EQ(r[2].status, QcStatus::Silent);
    EXPECT_EQ(r[2].fillerTraces, 100u);
    // Filler traces are counted apart from judged traces, so a channel with only fillers has 0
    // traces and is Silent.
    EXPECT_EQ(r[2].traces, 0u);
    EXPECT_EQ(r[3].status, QcStatus::Ok);
    EXPECT_EQ(r[4].status, QcStatus::Silent);
    // A stricter setting turns channel 0 bad too.
    QcSettings strict;
    // At 0.03, channel 0's 4 flat traces in 100 now exceed the share.
    strict.badShare = 0.03;
    TraceQc q2(strict);
    for (int k = 0; k < 100; ++k)
        q2.addTrace(0, (k < 4 ? flat : signal(rng, 40)).data(), kN);
    EXPECT_EQ(q2.results()[0].status, QcStatus::Flat);
}

QcRecord sampleRecord()
{
    QcRecord r;
    // The quote and the backslash in the name must survive JSON escaping and come back unchanged.
    r.profile = "Line \"7\"\\east";
    r.samples = 512;
    r.settings.flatRms = 12.5;
    r.settings.badShare = 0.1;
    ChannelQcStats a;
    a.channel = 0;
    a.traces = 3000;
    a.flat = 3000;
    a.meanAbs = 0.5;
    a.peakAbs = 1.25;
    a.noiseFloor = 0.75;
    a.status = QcStatus::Flat;
    // b starts as a copy of a, so it keeps a's counts and levels except for the fields set below.
    ChannelQcStats b = a;
    b.channel = 1;
    b.flat = 0;
    b.saturated = 12;
    b.noisy = 1;
    b.fillerTraces = 4;
    b.status = QcStatus::Ok;
    r.channels = {a, b};
    r.lostMessages = 3;
    r.kernelDrops = 1;
    r.droppedTraces = 2;
    r.fillerTraces = 4;
    r.sequenceGaps = 5;
    r.positions = 40;
    r.gpsQuality = {{"rtk_fixed", 0.75}, {"rtk_float", 0.25}};
    r.swathLength = 123.456;
    r.alarms = {{120, "2026-12-17T02:00:01", "flat", 0, true}, {240, "2026-12-17T02:00:05", "gps", -1, false}};
    return r;
}

TEST(QcRecord, WrittenAndReadBackUnchanged)
{
    TempDir dir("qc");
    const QcRecord r = sampleRecord();
    // The record path is the base with ".qc.json" appended.
    const std::string path = qcRecordPath((dir / "P").string());
    EXPECT_EQ(fs::path(path).filename(), "P.qc.json");
    ASSERT_TRUE(writeQcRecord(path, r));
    QcRecord back;
    std::string error;
    ASSERT_TRUE(readQcRecord(path, back, error)) << error;
    EXPECT_EQ(back.profile, r.profile);
    EXPECT_EQ(back.samples, 512);
    EXPECT_EQ(back.settings, r.settings);
    ASSERT_EQ(back.channels.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.channels[i].channel, r.channels[i].channel);
        EXPECT_EQ(back.channels[i].traces, r.channels[i].traces);
        EXPECT_EQ(back.channels[i].flat, r.channels[i].flat);
        EXPECT_EQ(back.channels[i].saturated, r.channels[i].saturated);
        EXPECT_EQ(back.channels[i].noisy, r.channels[i].noisy);
        EXPECT_EQ(back.channels[i].fillerTraces, r.channels[i].fillerTraces);
        EXPECT_EQ(back.channels[i].status, r.channels[i].status);
        EXPECT_DOUBLE_EQ(back.channels[i].peakAbs, r.channels[i].peakAbs);
    }
    // Only channel a has a bad status (Flat), so the count is 1.
    EXPECT_EQ(back.badChannels(), 1);
    EXPECT_EQ(back.lostMessages, 3u);
    EXPECT_EQ(back.kernelDrops, 1u);
    EXPECT_EQ(back.droppedTraces, 2u);
    EXPECT_EQ(back.fillerTraces, 4u);
    EXPECT_EQ(back.sequenceGaps, 5u);
    EXPECT_EQ(back.positions, 40u);
    EXPECT_EQ(back.gpsQuality, r.gpsQuality);
    EXPECT_DOUBLE_EQ(back.swathLength, 123.456);
    EXPECT_EQ(back.alarms, r.alarms);
    // Nothing left beside it from the replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(QcRecord, ForeignOrBrokenTextIsRefused)
{
    const char* texts[] = {"",
                           "{",
                           "[]",
                           "{\"format\": \"other\"}",
                           "{\"format\": \"delva-qc\"} trailing",
                           "{\"format\": \"delva-qc\", \"per_channel\": [{\"channel\": 1,]}",
                           "{\"format\": \"delva-qc\", \"profile\": \"\\u00\"}",
                           "{\"format\": \"delva-qc\", \"lost_messages\": 1e999}",
                           "{\"format\": \"delva-qc\", \"a\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        QcRecord r;
        std::string error;
        EXPECT_FALSE(qcRecordFromJson(t, r, error));
        EXPECT_FALSE(error.empty());
    }
    // Values of the wrong kind are ignored, not trusted.
    QcRecord r;
    std::string error;
    // A negative count and a count given as a string both read as 0, a negative channel is dropped
    // and an unknown status reads as Silent.
    ASSERT_TRUE(qcRecordFromJson("{\"format\": \"delva-qc\", \"lost_messages\": -4, \"kernel_drops\": \"7\", "
                                 "\"per_channel\": [{\"channel\": -2}, {\"channel\": 3, \"status\": \"weird\"}]}",
                                 r, error))
        << error;
    EXPECT_EQ(r.lostMessages, 0u);
    EXPECT_EQ(r.kernelDrops, 0u);
    ASSERT_EQ(r.channels.size(), 1u);
    EXPECT_EQ(r.channels[0].channel, 3);
    EXPECT_EQ(r.channels[0].status, QcStatus::Silent);

    TempDir dir("qcbad");
    EXPECT_FALSE(readQcRecord((dir / "missing.qc.json").string(), r, error));
}

// A stored profile of `channels` channels, each trace made by `make`.
void writeProfile(const fs::path& folder, const std::string& name, int channels, int traces,
                  const std::function<Trace(int ch, int k)>& make)
{
    for (int ch = 0; ch < channels; ++ch) {
        // Every channel gets its own CProfile on the same base name; the scan test below expects
        // files named P_A00N.rd3 and .rad.
        CProfile p(ch, (folder / (name + ".rd3")).string(), kN);
        p.channels = channels;
        ASSERT_EQ(p.CreateDataFile(), 0);
        for (int k = 0; k < traces; ++k) {
            ASSERT_EQ(p.WriteTrace(make(ch, k).data()), 0);
            // The test raises tracesStored itself after each write, and the header written after
            // the loop carries that final count.
            ++p.tracesStored;
        }
        ASSERT_EQ(p.WriteHeader(HeaderPerChannel), 0);
        p.CloseDataFile();
    }
}

TEST(QcProfileScan, RecomputesFromTheFilesAndNeverRepairsThem)
{
    TempDir dir("scan");
    std::mt19937 rng(11);
    writeProfile(dir.path(), "P", 4, 60, [&](int ch, int) { return ch == 2 ? Trace(kN, 7) : signal(rng, 40); });
    const std::string base = (dir / "P").string();
    // The base is found from a channel data file, a channel header, the QC record or the bare
    // base; a base with no files gives "".
    for (const std::string& any : {base + "_A003.rd3", base + "_A000.rad", base + ".qc.json", base})
        EXPECT_EQ(qcProfileBase(any), base) << any;
    EXPECT_EQ(qcProfileBase((dir / "nothing").string()), "");

    QcProfileScan s = scanProfileQc(base, {});
    ASSERT_TRUE(s.opened) << s.error;
    EXPECT_TRUE(s.mismatches.empty());
    EXPECT_EQ(s.profile, "P");
    EXPECT_EQ(s.samples, kN);
    ASSERT_EQ(s.channels.size(), 4u);
    for (int ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(s.channels[ch].traces, 60u);
        EXPECT_EQ(s.channels[ch].status, ch == 2 ? QcStatus::Flat : QcStatus::Ok) << ch;
    }

    // Half a trace more on channel 1: reported, judged on the whole traces,
    // and both files stay byte for byte as they were.
    const fs::path rd3 = dir / "P_A001.rd3", rad = dir / "P_A001.rad";
    // Traces are 2 bytes per sample, so kN extra bytes are half of a 512-byte trace, and the scan
    // still counts 60 whole traces.
    writeFileBytes(rd3, readFileBytes(rd3) + std::string(kN, '\x01'));
    const std::string before = readFileBytes(rd3), headerBefore = readFileBytes(rad);
    s = scanProfileQc(base, {});
    ASSERT_TRUE(s.opened);
    ASSERT_EQ(s.mismatches.size(), 1u);
    EXPECT_NE(s.mismatches[0].find("P_A001.rad says 60 traces"), std::string::npos) << s.mismatches[0];
    EXPECT_EQ(s.channels[1].traces, 60u);
    EXPECT_EQ(readFileBytes(rd3), before);
    EXPECT_EQ(readFileBytes(rad), headerBefore);

    // Without channel 0's data file the scan cannot open the profile and reports an error.
    fs::remove(dir / "P_A000.rd3");
    s = scanProfileQc(base, {});
    EXPECT_FALSE(s.opened);
    EXPECT_FALSE(s.error.empty());
}

TEST(QcTraceFollower, JudgesWhatEveryChannelHasOnDiskOnce)
{
    TempDir dir("follow");
    std::mt19937 rng(13);
    const fs::path a = dir / "F_A000.rd3", b = dir / "F_A001.rd3";
    // Raw int16 bytes of a trace in native order, 2 bytes per sample, the same layout the follower
    // reads.
    auto bytesOf = [](const Trace& t) { return std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2); };
    std::string fa, fb;
    for (int k = 0; k < 10; ++k)
        fa += bytesOf(signal(rng, 40));
    for (int k = 0; k < 6; ++k)
        fb += bytesOf(Trace(kN, 9));
    writeFileBytes(a, fa);
    // A zero-filled half trace on channel 1 stands for a write still in progress; it must not be
    // judged.
    writeFileBytes(b, fb + std::string(kN, '\0')); // half a trace still being written

    QcTraceFollower f({a.string(), b.string()}, kN, {});
    // Only traces that every channel has complete are judged: min(10, 6) = 6, then 0 because
    // nothing new has arrived.
    EXPECT_EQ(f.update(), 6);
    EXPECT_EQ(f.update(), 0);
    for (int k = 0; k < 6; ++k)
        fb += bytesOf(Trace(kN, 9));
    writeFileBytes(b, fb);
    // Channel 1 now holds 12 traces but channel 0 still holds 10, so only 10 − 6 = 4 more are
    // judged.
    EXPECT_EQ(f.update(), 4);
    const auto r = f.results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].traces, 10u);
    EXPECT_EQ(r[0].status, QcStatus::Ok);
    EXPECT_EQ(r[1].traces, 10u);
    EXPECT_EQ(r[1].status, QcStatus::Flat);

    // A channel file that is not there yet holds everything back.
    QcTraceFollower g({a.string(), (dir / "F_A002.rd3").string()}, kN, {});
    EXPECT_EQ(g.update(), 0);
}

} // namespace
