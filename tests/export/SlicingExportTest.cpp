// The export for the 3-D slicing program over real profile files in a
// temporary project folder: the interleaving, the combined header as GPR
// readers take it, the report texts, and what happens when files cannot be
// written.
#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "SlicingExport.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {

// Default samples per trace for Spec and Combined. At two bytes a sample, a trace is 64 bytes, the
// figure the full-disk test multiplies by.
constexpr int kSamples = 32;

// Sample i of trace t of channel ch: the first two name the channel and the
// trace, so any mix-up shows.
std::int16_t sampleOf(int ch, int t, int i)
{
    if (i == 0)
        return static_cast<std::int16_t>(ch);
    if (i == 1)
        return static_cast<std::int16_t>(t);
    // Later samples mix channel, trace and index, masked to 15 bits so the value is never negative
    // and always fits int16. Example: ch 2, t 3, i 5 gives 74 + 33 + 25 = 132.
    return static_cast<std::int16_t>((ch * 37 + t * 11 + i * 5) & 0x7fff);
}

// Describes one profile to write. The defaults give 8 channels of 10 traces each, 32 samples,
// interval 0.1, and trigger code and mode 0, with no channel marked and no path.
struct Spec {
    std::string name = "Survey_003";
    int samples = kSamples;
    int channels = 8;
    int traces = 10;
    // A channel listed here stores its own count instead of `traces`. This is how the tests make
    // one channel shorter than the rest.
    std::map<int, int> tracesOf;  // channels with another count
    std::vector<int> processing;  // channels marked for the combined file
    int triggerCode = 0;
    double interval = 0.1;
    int triggerMode = 0;
    // Positions along the east axis, one per listed trace: (trace, east).
    std::vector<std::pair<int, double>> path;
};

// Writes the profile as a stop leaves it (channel files with headers, the
// order beside them, the position file) and keeps it open in `set`.
void writeProfile(const fs::path& dir, const Spec& s, CProfileSet& set)
{
    // Template from which CreateChannels makes the per-channel profiles. The trigger test later
    // reopens a channel file as `<name>_A003.rd3`, next to the `<name>.rd3` given here.
    CProfile templ(0, "", s.samples);
    templ.rd3Path = (dir / (s.name + ".rd3")).string();
    templ.channels = s.channels;
    templ.interval = s.interval;
    templ.triggerCode = static_cast<std::uint8_t>(s.triggerCode);
    templ.triggerMode = s.triggerMode;
    templ.frequencySteps = 4;
    templ.systemCalibration = 0.0005;
    templ.stacks = 8;
    templ.antennaName = "Array 400";
    templ.wheelCalibration = 1234.5678;
    ChannelOrderTable order;
    order.setChannelCount(s.channels);
    // Row i gets x offset 0.125·i and y offset −0.5·i. Channel 3 therefore has 0.375 and −1.5, the
    // values the header tests read back.
    for (int i = 0; i < s.channels; ++i)
        order.rows[i] = {1, "T1R" + std::to_string(i + 1), 0.125f * i, -0.5f * i, 0};
    for (int ch : s.processing)
        order.rows[ch].processing = 1;
    order.BuildChannelNames(s.channels);
    // An ASSERT in this void helper only returns from the helper. After a failure the calling test
    // goes on with a partial profile.
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);
    for (auto& p : set.profiles) {
        const int ch = p->channelIndex;
        // The trace count comes from tracesOf when the channel is listed there, otherwise from the
        // common count.
        const int n = s.tracesOf.count(ch) ? s.tracesOf.at(ch) : s.traces;
        // One CTrace is refilled for every stored trace. Sample 0 and sample 1 carry the channel
        // and the trace index k, counted from 0.
        CTrace t(s.samples);
        std::vector<std::int16_t> data(static_cast<std::size_t>(s.samples));
        for (int k = 0; k < n; ++k) {
            for (int i = 0; i < s.samples; ++i)
                data[i] = sampleOf(ch, k, i);
            t.assignSamples(data.data());
            ASSERT_EQ(p->StoreTrace(t), 0);
        }
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    // The position file is created beside the profile before any record is appended.
    ASSERT_EQ(set.positions.CreatePositionFile(set.profileFile("")), 0);
    for (const auto& [trace, east] : s.path) {
        PositionRecord r;
        r.traceNumber = trace;
        r.east = east;
        r.fixQuality = 4;
        // Each fix goes both into the position file and into set.positions.positions. The open set
        // then holds the same fixes as the file, as the reopened profile in the trigger test also
        // does.
        set.positions.AppendPosition(r);
        set.positions.positions.push_back(r);
    }
    // The position file is closed only after every path entry is written.
    set.positions.ClosePositionFiles();
}

// The order as the program holds it while measuring.
ChannelOrderTable orderOf(const Spec& s)
{
    // Builds the same rows as writeProfile but without BuildChannelNames. The tests pass the
    // result as the order held while measuring.
    ChannelOrderTable order;
    order.setChannelCount(s.channels);
    for (int i = 0; i < s.channels; ++i)
        order.rows[i] = {1, "T1R" + std::to_string(i + 1), 0.125f * i, -0.5f * i, 0};
    for (int ch : s.processing)
        order.rows[ch].processing = 1;
    return order;
}

// A straight path of `length` metres over `traces` traces, a position every
// fifth trace and at the last.
std::vector<std::pair<int, double>> straightPath(int traces, double length)
{
    // Requires traces ≥ 2: traces − 1 is the divisor, and p.back() needs at least one entry.
    // One-trace tests write their path by hand. Example: 1000 traces over 99.9 m puts fixes at
    // traces 1, 6, …, 996, then (1000, 99.9).
    std::vector<std::pair<int, double>> p;
    for (int t = 1; t <= traces; t += 5)
        p.emplace_back(t, length * (t - 1) / (traces - 1));
    // The end point is added only when the step of five missed the last trace.
    if (p.back().first != traces)
        p.emplace_back(traces, length);
    return p;
}

// Read-back of one combined export: the raw header, its lines, a key-to-value map and the raw
// trace bytes.
struct Combined {
    int samples = kSamples;
    bool exists = false;
    std::string header;
    std::vector<std::string> lines; // without CR LF
    // emplace keeps the first value for a repeated key. A value keeps everything after the first
    // colon, leading spaces included, so STOP POSITION reads " 99.900000".
    std::map<std::string, std::string> value;
    std::string data;
    // Integer division drops any partial trace at the end. expectReadable separately checks that
    // no partial trace exists.
    int traceCount() const { return static_cast<int>(data.size() / (2 * samples)); }
    // Samples of trace k of the combined file.
    std::vector<std::int16_t> trace(int k) const
    {
        std::vector<std::int16_t> t(static_cast<std::size_t>(samples));
        // Trace k starts at byte k·2·samples. Callers keep k below traceCount(), since nothing
        // here checks the range.
        std::memcpy(t.data(), data.data() + static_cast<std::size_t>(k) * 2 * samples, 2 * samples);
        return t;
    }
};

// The .rad header and the .rd3 data are read from the same folder. `exists` reflects only the
// header file.
Combined readCombined(const fs::path& exportFolder, const std::string& name, int samples = kSamples)
{
    Combined c;
    c.samples = samples;
    const fs::path rad = exportFolder / (name + ".rad");
    c.exists = fs::exists(rad);
    c.header = readFileBytes(rad);
    c.data = readFileBytes(exportFolder / (name + ".rd3"));
    std::size_t at = 0;
    // Splits at LF and drops one trailing CR per line. "A:1\r\nB:2\r\n" gives the lines "A:1" and
    // "B:2" with no empty line after them, because `at` then reaches the end.
    while (at < c.header.size()) {
        std::size_t end = c.header.find('\n', at);
        if (end == std::string::npos)
            end = c.header.size();
        std::string line = c.header.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        c.lines.push_back(line);
        // Each line is split at its first colon: key before it, value after it. A line with no
        // colon stays in `lines` but has no map entry.
        const auto colon = line.find(':');
        if (colon != std::string::npos)
            c.value.emplace(line.substr(0, colon), line.substr(colon + 1));
        at = end + 1;
    }
    return c;
}

// The 44 keys in the order the combined header must list them. expectReadable requires exactly one
// line per key.
const char* const kStandardKeys[] = {
    "SAMPLES", "FREQUENCY", "FREQUENCY STEPS", "SIGNAL POSITION", "RAW SIGNAL POSITION", "DISTANCE FLAG",
    "TIME FLAG", "PROGRAM FLAG", "EXTERNAL FLAG", "TIME INTERVAL", "DISTANCE INTERVAL", "OPERATOR", "CUSTOMER",
    "SITE", "ANTENNAS", "ANTENNA ORIENTATION", "ANTENNA SEPARATION", "COMMENT", "TIMEWINDOW", "STACKS",
    "STACK EXPONENT", "STACKING TIME", "LAST TRACE", "STOP POSITION", "SYSTEM CALIBRATION", "START POSITION",
    "SHORT FLAG", "INTERMEDIATE FLAG", "LONG FLAG", "PREPROCESSING", "HIGH", "LOW", "FIXED INCREMENT",
    "FIXED MOVES UP", "FIXED MOVES DOWN", "FIXED POSITION", "WHEEL CALIBRATION", "POSITIVE DIRECTION",
    "NUMBER_OF_CH", "CH_X_OFFSETS", "CH_Y_OFFSETS", "UNITS", "DATE", "TIME"};

// What the usual open-source readers of this format need: every line KEY:value
// ending in CR LF (a reader that splits each line at ':' fails on a blank
// one), the standard keys first and in order, no NUL, and a trace file of
// exactly LAST TRACE whole traces of SAMPLES samples.
void expectReadable(const Combined& c)
{
    ASSERT_TRUE(c.exists);
    EXPECT_EQ(c.header.find('\0'), std::string::npos);
    ASSERT_GE(c.header.size(), 2u);
    // The header must end in CR LF, and the loop below rejects any LF not preceded by CR.
    EXPECT_EQ(c.header.substr(c.header.size() - 2), "\r\n");
    for (std::size_t i = 0; i < c.header.size(); ++i) {
        if (c.header[i] == '\n') {
            EXPECT_TRUE(i > 0 && c.header[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    // The line count must equal the key count. A blank or extra line anywhere would show up here
    // as a mismatch.
    ASSERT_EQ(c.lines.size(), std::size(kStandardKeys));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const std::string key = kStandardKeys[i];
        // Comparing the key with its colon keeps a short key such as TIME from matching a longer
        // one such as TIME INTERVAL.
        EXPECT_EQ(c.lines[i].compare(0, key.size() + 1, key + ":"), 0) << "line " << i + 1 << ": " << c.lines[i];
    }
    // stoll skips the space after the colon. It throws on an empty value, so LAST TRACE and
    // SAMPLES must both hold numbers.
    const long long last = std::stoll(c.value.at("LAST TRACE"));
    const long long samples = std::stoll(c.value.at("SAMPLES"));
    // Example: 3000 traces × 32 samples × 2 bytes = 192000 bytes. The second check uses the
    // reader's sample count, so both must agree with whole traces.
    EXPECT_EQ(last * samples * 2, static_cast<long long>(c.data.size()));
    EXPECT_EQ(c.data.size() % (2 * c.samples), 0u);
}

// The header lines that describe the trigger, as a channel file and a
// combined file must agree on them.
std::string triggerLines(const std::string& header)
{
    std::istringstream in(header);
    std::string line, out;
    // Lines are collected in this key order, not the order they have in the header. That lets a
    // channel header and a combined header be compared even if their line orders differ.
    for (const char* key : {"DISTANCE FLAG:", "TIME FLAG:", "PROGRAM FLAG:", "TIME INTERVAL:", "DISTANCE INTERVAL:",
                            "WHEEL CALIBRATION:"}) {
        // After getline reaches the end, the stream's state makes seekg and later reads do
        // nothing. Clearing it lets each key rescan the whole header.
        in.clear();
        in.seekg(0);
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0)
                out += line + "\n";
    }
    return out;
}

// Exports go to `<project>/Survey_Tomvex`. The options keep only a pointer to the order, so the
// order must outlive the export call.
SlicingExportOptions optionsFor(const fs::path& project, const ChannelOrderTable* order)
{
    SlicingExportOptions o;
    o.exportFolder = (project / "Survey_Tomvex").string();
    o.currentFolder = project.string();
    o.order = order;
    return o;
}

} // namespace

TEST(SlicingExport, InterleavesTheProcessingChannelsTraceByTrace)
{
    TempDir dir;
    Spec s;
    // Three marked channels of 1000 traces each should give 3000 interleaved traces.
    s.traces = 1000;
    s.processing = {1, 3, 5};
    s.path = straightPath(s.traces, 99.9);
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);

    const SlicingExportResult r = ExportForSlicing(set, optionsFor(dir.path(), &order));
    EXPECT_EQ(r.combined, CombinedOk);
    EXPECT_FALSE(r.failed);

    const Combined c = readCombined(dir / "Survey_Tomvex", s.name);
    expectReadable(c);
    ASSERT_EQ(c.traceCount(), 3000);
    EXPECT_EQ(c.value.at("NUMBER_OF_CH"), "3");
    EXPECT_EQ(c.value.at("LAST TRACE"), "3000");
    // Each offset is printed with three decimals and followed by a space, trailing one included.
    // Only the marked channels 1, 3 and 5 are listed.
    EXPECT_EQ(c.value.at("CH_X_OFFSETS"), "0.125 0.375 0.625 ");
    EXPECT_EQ(c.value.at("CH_Y_OFFSETS"), "-0.500 -1.500 -2.500 ");
    EXPECT_EQ(c.value.at("SIGNAL POSITION"), "");
    // Trace 0 of channel 1, then 3, then 5, then trace 1 of channel 1 ...
    const int listed[] = {1, 3, 5};
    // Combined trace k is trace k / 3 of channel listed[k % 3]. Example: k = 1500 is channel 1,
    // trace 500; k = 2999 is channel 5, trace 999.
    for (int k : {0, 1, 2, 3, 4, 5, 1500, 2997, 2998, 2999}) {
        const auto t = c.trace(k);
        for (int i = 0; i < kSamples; ++i)
            ASSERT_EQ(t[i], sampleOf(listed[k % 3], k / 3, i)) << "combined trace " << k << " sample " << i;
    }
    // Channel 0's values describe the file; STOP POSITION is per channel.
    EXPECT_EQ(c.value.at("SAMPLES"), "32");
    EXPECT_EQ(c.value.at("STACKS"), "8");
    // 99.9 is the east value of the last fix from straightPath. The space before it comes from the
    // text after the colon.
    EXPECT_EQ(c.value.at("STOP POSITION"), " 99.900000");
}

TEST(SlicingExport, OffsetsListOnlyChannelsTheProfileHas)
{
    // An order for more channels than the profile holds (the current order
    // while an older profile is open): nothing beyond the profile is listed.
    TempDir dir;
    Spec s;
    s.channels = 4;
    s.processing = {0, 2};
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    // The wider order marks channels 7 and 11, which the 4-channel profile lacks. Only channels 0
    // and 2 (x 0.0 and 0.25) may reach the header and the data.
    Spec wider = s;
    wider.channels = 12;
    wider.processing = {0, 2, 7, 11};
    const ChannelOrderTable order = orderOf(wider);
    // The result is not checked here. Only the written files are.
    ExportForSlicing(set, optionsFor(dir.path(), &order));
    const Combined c = readCombined(dir / "Survey_Tomvex", s.name);
    expectReadable(c);
    EXPECT_EQ(c.value.at("NUMBER_OF_CH"), "2");
    EXPECT_EQ(c.value.at("CH_X_OFFSETS"), "0.000 0.250 ");
    EXPECT_EQ(c.traceCount(), 2 * s.traces);
}

// shortBy is how many traces channel 2 lacks out of 60. result is the combined code expected for
// that shortfall.
struct SpreadRow {
    const char* name;
    int shortBy;
    int result;
};

class SlicingSpread : public ::testing::TestWithParam<SpreadRow> {};

TEST_P(SlicingSpread, ShortChannelRepeatsItsLastTrace)
{
    const SpreadRow row = GetParam();
    TempDir dir;
    Spec s;
    s.traces = 60;
    s.processing = {0, 2};
    // In the table, 30 missing traces still give CombinedOk, while 31 or more give CombinedSpread.
    s.tracesOf[2] = s.traces - row.shortBy;
    s.path = straightPath(s.traces, 5.9);
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    const SlicingExportResult r = ExportForSlicing(set, optionsFor(dir.path(), &order));
    EXPECT_EQ(r.combined, row.result);
    if (row.result == CombinedSpread) {
        // With a spread there is a second report carrying error 100, after the length-difference
        // report.
        ASSERT_EQ(r.reports.size(), 2u);
        EXPECT_EQ(r.reports[1], "Tom-Vex file create error! Error 100. Big difference between the files length");
    } else {
        EXPECT_EQ(r.reports.size(), 1u); // the length difference only
    }

    const Combined c = readCombined(dir / "Survey_Tomvex", s.name);
    expectReadable(c);
    // In both cases the file holds the full 2 × 60 traces. The short channel is padded, not cut.
    ASSERT_EQ(c.traceCount(), 2 * s.traces);
    const int have = s.traces - row.shortBy;
    for (int t = 0; t < s.traces; ++t) {
        ASSERT_EQ(c.trace(2 * t)[1], t);
        const auto ch2 = c.trace(2 * t + 1);
        // Example: shortBy 40 leaves 20 traces, so from t = 19 onward channel 2 repeats trace 19.
        const int expectedTrace = std::min(t, have - 1);
        ASSERT_EQ(ch2[1], expectedTrace) << "trace " << t;
        // Checking sample 5 as well shows the whole last trace is repeated, not just its index
        // sample.
        ASSERT_EQ(ch2[5], sampleOf(2, expectedTrace, 5)) << "trace " << t;
    }
}

// The name lambda turns each row's name into the test-case suffix.
INSTANTIATE_TEST_SUITE_P(Table, SlicingSpread,
                         ::testing::Values(SpreadRow{"Thirty", 30, CombinedOk}, SpreadRow{"ThirtyOne", 31, CombinedSpread},
                                           SpreadRow{"Forty", 40, CombinedSpread}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SlicingExport, LongProfileKeepsItsOrderAcrossCopyBlocks)
{
    // 8 KB traces: the copy takes a few hundred traces at a time, so this
    // profile crosses several blocks, and the short channel ends inside one.
    TempDir dir;
    Spec s;
    s.samples = 4096;
    s.channels = 3;
    s.traces = 700;
    // Channel 2 keeps 301 traces (indexes 0–300) against 700 for channel 0. From t = 300 onward it
    // repeats trace 300, and the shortfall of 399 counts as a spread.
    s.tracesOf[2] = 301;
    s.processing = {0, 2};
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    // WriteCombined does not make the folder itself. The no-processing test gets
    // CombinedCannotCreate for a missing folder.
    fs::create_directories(dir / "out");
    EXPECT_EQ(set.WriteCombined((dir / "out").string(), &order), CombinedSpread);
    // The sample count is passed explicitly so that traceCount() and trace() step 8192 bytes per
    // trace.
    const Combined c = readCombined(dir / "out", s.name, s.samples);
    expectReadable(c);
    ASSERT_EQ(c.traceCount(), 2 * s.traces);
    for (int t = 0; t < s.traces; ++t) {
        const auto a = c.trace(2 * t), b = c.trace(2 * t + 1);
        const int tb = std::min(t, 300);
        ASSERT_EQ(a[0], 0);
        ASSERT_EQ(a[1], t);
        // Sample 4095 checks the tail of each trace, not only the two identifying samples at its
        // head.
        ASSERT_EQ(a[4095], sampleOf(0, t, 4095));
        ASSERT_EQ(b[0], 2);
        ASSERT_EQ(b[1], tb) << t;
        ASSERT_EQ(b[4095], sampleOf(2, tb, 4095)) << t;
    }
}

TEST(SlicingExport, ZeroTracesGiveAnEmptyFileAndTheZeroLengthReport)
{
    TempDir dir;
    Spec s;
    // With no traces and no path, the position step reports first and the combined step reports
    // error 101 second.
    s.traces = 0;
    s.processing = {1, 3};
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    const SlicingExportResult r = ExportForSlicing(set, optionsFor(dir.path(), &order));
    ASSERT_EQ(r.reports.size(), 2u);
    EXPECT_EQ(r.reports[0], "Positioning based on wheel error: Not enough traces from DELVA to create files for "
                            "Tomvex (it must be > 1)!");
    EXPECT_EQ(r.reports[1], "Tom-Vex file create error! Error 101. One of the files has zero length");
    EXPECT_TRUE(r.failed);
    const Combined c = readCombined(dir / "Survey_Tomvex", s.name);
    expectReadable(c);
    EXPECT_EQ(c.value.at("LAST TRACE"), "0");
    // The zero stop position is written with two leading spaces, one more than the 99.9 case.
    EXPECT_EQ(c.value.at("STOP POSITION"), "  0.000000");
    EXPECT_TRUE(c.data.empty());
}

TEST(SlicingExport, OneTraceStillGivesOneTracePerChannel)
{
    TempDir dir;
    Spec s;
    s.traces = 1;
    s.processing = {0, 4, 6};
    s.path = {{1, 0.0}};
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    const SlicingExportResult r = ExportForSlicing(set, optionsFor(dir.path(), &order));
    // One trace is too few for the position step (code −3), yet the combined file is still
    // written: one trace for each of the three marked channels.
    EXPECT_EQ(r.positionError, -3);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0], "Positioning based on wheel error: Not enough traces from DELVA to create files for "
                            "Tomvex (it must be > 1)!");
    EXPECT_EQ(r.combined, CombinedOk);
    const Combined c = readCombined(dir / "Survey_Tomvex", s.name);
    expectReadable(c);
    ASSERT_EQ(c.traceCount(), 3);
    EXPECT_EQ(c.trace(0)[0], 0);
    EXPECT_EQ(c.trace(1)[0], 4);
    EXPECT_EQ(c.trace(2)[0], 6);
}

TEST(SlicingExport, NoProcessingChannelGivesAnEmptyFileListingNone)
{
    TempDir dir;
    // The default Spec marks no channel, so the combined file should list none and hold no data.
    Spec s;
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    // The same call succeeds once the folder exists, so the first result comes only from the
    // missing folder.
    EXPECT_EQ(set.WriteCombined((dir / "out").string(), &order), CombinedCannotCreate); // no such folder
    fs::create_directories(dir / "out");
    EXPECT_EQ(set.WriteCombined((dir / "out").string(), &order), CombinedOk);
    const Combined c = readCombined(dir / "out", s.name);
    expectReadable(c);
    EXPECT_EQ(c.value.at("NUMBER_OF_CH"), "0");
    EXPECT_EQ(c.value.at("LAST TRACE"), "0");
    EXPECT_TRUE(c.data.empty());
}

TEST(SlicingExport, WithoutAChannelOrderNothingIsWritten)
{
    TempDir dir;
    Spec s;
    s.processing = {1};
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    fs::create_directories(dir / "out");
    // Without an order nothing at all is written, so the output folder stays empty.
    EXPECT_EQ(set.WriteCombined((dir / "out").string(), nullptr), CombinedNoOrder);
    EXPECT_TRUE(fs::is_empty(dir / "out"));

    // The header alone is refused too, and an old one stays as it was.
    CProfile p(*set.profiles.front());
    p.rd3Path = (dir / "out" / "Solo.rd3").string();
    p.MakeHeaderPath();
    writeFileBytes(p.radPath, "old");
    // Code 6 is returned for a combined header without an order, and the old file's bytes stay
    // unchanged.
    EXPECT_EQ(p.WriteHeader(HeaderCombined, nullptr), 6);
    EXPECT_EQ(readFileBytes(p.radPath), "old");

    SlicingExportResult r = ExportForSlicing(set, optionsFor(dir.path(), nullptr));
    EXPECT_EQ(r.combined, CombinedNoOrder);
    EXPECT_TRUE(r.failed);
    // The error-102 report is the last one. No combined data reaches the export folder.
    EXPECT_EQ(r.reports.back(), "Tom-Vex file create error! Error 102. There is no channel order for the combined file");
    EXPECT_FALSE(fs::exists(dir / "Survey_Tomvex" / (s.name + ".rd3")));
}

struct TriggerRow {
    const char* name;
    int code;
    int mode;
    // For these rows the combined DISTANCE INTERVAL is expected to take the path spacing of 0.2 m
    // instead of the channel's 0.05.
    bool pathInterval; // the header takes the interval from the path
};

class SlicingTrigger : public ::testing::TestWithParam<TriggerRow> {};

TEST_P(SlicingTrigger, ReopenedProfileKeepsItsTriggerInTheCombinedHeader)
{
    const TriggerRow row = GetParam();
    TempDir dir;
    Spec s;
    s.traces = 101;
    s.processing = {0, 1};
    s.triggerCode = row.code;
    s.triggerMode = row.mode;
    s.interval = 0.05;
    s.path = straightPath(s.traces, 20.0); // 0.2 m a trace
    {
        CProfileSet live;
        writeProfile(dir.path(), s, live);
        // The live set is closed and dropped, so everything below comes from reopening the files
        // on disk.
        live.CloseAll(false);
    }
    CProfileSet set;
    // Opening the set through the file for channel 3 must also reload every fix of the path.
    ASSERT_EQ(set.OpenExisting((dir / (s.name + "_A003.rd3")).string()), 0);
    ASSERT_EQ(set.positions.positions.size(), s.path.size());
    ChannelOrderTable own;
    const ChannelOrderTable* order = ProfileChannelOrder(set, own, nullptr);
    ASSERT_EQ(order, &own); // Survey_003.cfb beside the data

    SlicingExportOptions o = optionsFor(dir.path(), order);
    o.positioning = SlicingPositioning::Gps;
    // The trigger mode comes from the reopened profile, not from the row, so it must survive the
    // round trip.
    o.triggerMode = set.profiles.front()->triggerMode;
    const SlicingExportResult first = ExportForSlicing(set, o);
    EXPECT_FALSE(first.failed);
    ASSERT_EQ(first.reports.size(), 1u);
    // The expected figure equals traces × interval minus path length: 101 × 0.05 − 20 = −14.95.
    EXPECT_EQ(first.reports[0], row.mode == 0 ? "GPS message: Recalculated length difference (m): -14.950000"
                                              : "GPS message: Positions numbered by the traces they were measured "
                                                "at (not triggered by distance). Path length (m): 20.000000");

    const std::string channel0 = readFileBytes(dir / (s.name + "_A000.rad"));
    const Combined c = readCombined(dir / "Survey_Tomvex", s.name);
    expectReadable(c);
    std::string expected = triggerLines(channel0);
    // Only DISTANCE INTERVAL may differ between channel and combined header, and only for the
    // path-interval rows. 20 m over 100 trace steps gives 0.2.
    if (row.pathInterval) {
        const auto at = expected.find("DISTANCE INTERVAL: 0.050000");
        ASSERT_NE(at, std::string::npos) << expected;
        expected.replace(at, std::strlen("DISTANCE INTERVAL: 0.050000"), "DISTANCE INTERVAL: 0.200000");
    }
    EXPECT_EQ(triggerLines(c.header), expected);
    // The open profile keeps its own interval: a second export says the same.
    EXPECT_DOUBLE_EQ(set.profiles.front()->interval, 0.05);
    // A second export must give the same reports and the same trigger lines, so the first export
    // must not change the open profile.
    const SlicingExportResult second = ExportForSlicing(set, o);
    EXPECT_EQ(second.reports, first.reports);
    EXPECT_EQ(triggerLines(readCombined(dir / "Survey_Tomvex", s.name).header), expected);
}

// Each row pairs a trigger code with the mode the profile records. The wheel and program rows take
// the distance interval from the path.
INSTANTIATE_TEST_SUITE_P(Table, SlicingTrigger,
                         ::testing::Values(TriggerRow{"Wheel", 0, 0, true}, TriggerRow{"Time", 128, 1, false},
                                           TriggerRow{"TimeNoDistance", 253, 1, false},
                                           TriggerRow{"Program", 255, 2, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SlicingExport, PositionReportsFollowTheSource)
{
    // One row per case: positioning source, trigger mode, whether the remote panel is ready, trace
    // count, and the expected first report.
    struct Row {
        SlicingPositioning source;
        int trigger;
        bool panelReady;
        int traces;
        const char* report; // "" none
    } rows[] = {
        {SlicingPositioning::TotalStation, 1, false, 50, "Total Station message: Positions numbered by the traces "
                                                         "they were measured at (not triggered by distance). Path "
                                                         "length (m): 9.800000"},
        {SlicingPositioning::TotalStation, 0, false, 50, "Total Station message: Recalculated length difference (m): -4.800000"},
        {SlicingPositioning::TotalStation, 0, true, 50, ""},
        {SlicingPositioning::Gps, 2, false, 50, "GPS message: Positions numbered by the traces they were measured "
                                                "at (not triggered by distance). Path length (m): 9.800000"},
        {SlicingPositioning::None, 0, false, 50, "Recalculated length difference (m): -4.800000"},
        {SlicingPositioning::None, 1, false, 50, ""},
        {SlicingPositioning::None, 2, false, 1, ""},
        {SlicingPositioning::TotalStation, 0, false, 1, "Total Station Error: Not enough traces from DELVA to create "
                                                        "files for Tomvex (it must be > 1)!"},
        {SlicingPositioning::Gps, 1, true, 1, "GPS Error: Not enough traces from DELVA to create files for Tomvex "
                                              "(it must be > 1)!"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        Spec s;
        s.traces = row.traces;
        // One-trace rows get a single fix by hand, because straightPath needs at least two traces.
        s.path = s.traces > 1 ? straightPath(s.traces, 9.8) : std::vector<std::pair<int, double>>{{1, 0.0}};
        CProfileSet set;
        writeProfile(dir.path(), s, set);
        const ChannelOrderTable order = orderOf(s);
        SlicingExportOptions o = optionsFor(dir.path(), &order);
        o.positioning = row.source;
        o.triggerMode = row.trigger;
        o.remotePanelReady = row.panelReady;
        const SlicingExportResult r = ExportForSlicing(set, o);
        const std::string got = r.reports.empty() ? "" : r.reports.front();
        EXPECT_EQ(got, row.report) << int(row.source) << " " << row.trigger << " " << row.traces;
        // A run must count as failed exactly when its expected report contains "Error". Rows with
        // no report or a "message" report must not fail.
        EXPECT_EQ(r.failed, std::string(row.report).find("Error") != std::string::npos) << row.report;
    }
}

// A profile triggered by time (or by the keyboard) has a time for its
// interval: its positions stay on the traces they were measured at, and the
// centre they are measured from goes with them.
TEST(SlicingExport, PositionsOfATimeTriggeredProfileKeepTheirTraces)
{
    TempDir dir;
    Spec s;
    s.channels = 2;
    s.processing = {0, 1};
    s.traces = 1406;
    s.interval = 0.05; // seconds
    s.triggerCode = 128;
    s.triggerMode = 1;
    std::string expected = "UNITS:m\r\n";
    char line[128];
    // A fix every 20 traces from 1 to 1401, with east = 15.6·(t − 1)/1400. Trace 701 lies at 7.8.
    // Each fix adds one "trace north east height" line to the expected file.
    for (int t = 1; t <= 1401; t += 20) {
        const double east = 15.6 * (t - 1) / 1400.0;
        s.path.emplace_back(t, east);
        std::snprintf(line, sizeof line, "%d %f %f %f\r\n", t, 0.0, east, 0.0);
        expected += line;
    }
    // The repeated fix for trace 1401 and the backward fix at 1300 add no line to the expected
    // file.
    s.path.emplace_back(1401, 15.6);  // a second fix for a trace
    s.path.emplace_back(1300, 99.0);  // going back: no place on the path
    // The stop's wait ran on past the last stored trace: the end, at the last trace.
    s.path.emplace_back(1409, 15.7);
    s.path.emplace_back(1411, 15.8);
    expected += "1406 0.000000 15.800000 0.000000\r\n";
    // The centre file must reach the export folder byte for byte.
    const std::string centre = "GPS: Center of the Local Coordinate System\n59.90000000000 10.75000000000 100.00000000000";
    writeFileBytes(dir / "gps_local.csc", centre);

    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    SlicingExportOptions o = optionsFor(dir.path(), &order);
    o.positioning = SlicingPositioning::Gps;
    o.triggerMode = s.triggerMode;
    const SlicingExportResult r = ExportForSlicing(set, o);
    EXPECT_FALSE(r.failed);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0], "GPS message: Positions numbered by the traces they were measured at (not triggered by "
                            "distance). Path length (m): 15.800000");
    // The default group gives the suffix _G01. The folder test sets tieInGroup to 7 and expects
    // _G07.
    EXPECT_EQ(readFileBytes(dir / "Survey_Tomvex" / "Survey_003_G01.pos"), expected);
    EXPECT_EQ(readFileBytes(dir / "Survey_Tomvex" / "gps_local.csc"), centre);
    // The combined header keeps its time interval.
    EXPECT_NE(readCombined(dir / "Survey_Tomvex", s.name).header.find("TIME INTERVAL: 0.050000"), std::string::npos);
}

TEST(SlicingExport, ErrorTexts)
{
    // Codes −5, −4 and −7 map to fixed texts. With no positioning source, trigger modes 1 and 2
    // give an empty text.
    EXPECT_EQ(PositionExportMessage(SlicingPositioning::TotalStation, 0, -5),
              "Total Station Error: Impossible to open the file with positions!");
    EXPECT_EQ(PositionExportMessage(SlicingPositioning::TotalStation, 0, -4),
              "Total Station Error: There is no data from Total Station!");
    EXPECT_EQ(PositionExportMessage(SlicingPositioning::TotalStation, 0, -7),
              "Total Station Error: There is too big position error!");
    EXPECT_EQ(PositionExportMessage(SlicingPositioning::Gps, 1, -4), "GPS Error: There is no data from GPS!");
    EXPECT_EQ(PositionExportMessage(SlicingPositioning::None, 0, -4),
              "Positioning based on wheel error: There is no positioning data!");
    EXPECT_EQ(PositionExportMessage(SlicingPositioning::None, 1, -4), "");
    EXPECT_EQ(PositionExportMessage(SlicingPositioning::None, 2, -5), "");
    EXPECT_EQ(CombinedErrorMessage(5), "Tom-Vex file create error! Error 5. Impossible to create the file");
    EXPECT_EQ(slicingPositioningOf(1, 1), SlicingPositioning::TotalStation);
    EXPECT_EQ(slicingPositioningOf(0, 1), SlicingPositioning::Gps);
    EXPECT_EQ(slicingPositioningOf(0, 0), SlicingPositioning::None);
}

TEST(SlicingExport, MissingExportFolderIsCreatedAgainWithEveryFile)
{
    TempDir dir;
    const fs::path settings = dir / "settings";
    fs::create_directories(settings);
    // The feature-code file from the settings folder is expected both in the export folder and
    // over the stale FCODES.TXT.raw in the project.
    writeFileBytes(settings / "FCODES.TXT", "# points\r\n1 Manhole\r\n# Lines\r\n10 Fence\r\n");
    writeFileBytes(dir / "FCODES.TXT.raw", "stale");
    Spec s;
    s.traces = 40;
    s.processing = {2};
    s.path = straightPath(s.traces, 3.9);
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    set.positions.tieInGroup = 7;
    const ChannelOrderTable order = orderOf(s);
    SlicingExportOptions o = optionsFor(dir.path(), &order);
    o.settingsFolder = settings;
    // The export folder does not exist yet, so the export itself must create it.
    ASSERT_FALSE(fs::exists(o.exportFolder));

    const SlicingExportResult r = ExportForSlicing(set, o);
    EXPECT_FALSE(r.failed);
    const fs::path out = o.exportFolder;
    EXPECT_TRUE(fs::exists(out / "Survey_003.rd3"));
    EXPECT_TRUE(fs::exists(out / "Survey_003.rad"));
    EXPECT_EQ(readFileBytes(out / "Survey_003_G07.pos").rfind("UNITS:m\r\n1 ", 0), 0u);
    EXPECT_EQ(readFileBytes(out / "FCODES.TXT"), readFileBytes(settings / "FCODES.TXT"));
    EXPECT_EQ(readFileBytes(dir / "FCODES.TXT.raw"), readFileBytes(settings / "FCODES.TXT"));

    // With the combined file switched off the path and the codes still go.
    fs::remove_all(out);
    o.writeCombined = false;
    EXPECT_FALSE(ExportForSlicing(set, o).failed);
    EXPECT_TRUE(fs::exists(out / "Survey_003_G07.pos"));
    EXPECT_TRUE(fs::exists(out / "FCODES.TXT"));
    EXPECT_FALSE(fs::exists(out / "Survey_003.rd3"));
}

TEST(SlicingExport, ExportFolderThatCannotBeMadeIsReported)
{
    TempDir dir;
    Spec s;
    s.traces = 20;
    s.processing = {0};
    s.path = straightPath(s.traces, 1.9);
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    SlicingExportOptions o = optionsFor(dir.path(), &order);
    // A plain file occupies the folder's path, so the folder cannot be created. Both the position
    // step and the combined step report a failure.
    writeFileBytes(o.exportFolder, "a file where the folder belongs");
    const SlicingExportResult r = ExportForSlicing(set, o);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.reports, (std::vector<std::string>{
                             "Positioning based on wheel error: Impossible to open the file with positions!",
                             "Tom-Vex file create error! Error 5. Impossible to create the file"}));
}

TEST(SlicingExport, FullDiskLeavesNoShortCombinedFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir dir;
    Spec s;
    s.channels = 4;
    s.traces = 3000;
    // The combined data alone needs 768000 bytes, three times the 256 kB filesystem. The header
    // and the position file are small.
    s.processing = {0, 1, 2, 3}; // 4 x 3000 x 64 bytes = 768 kB
    s.path = straightPath(s.traces, 299.9);
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    const fs::path mnt = dir / "small";
    fs::create_directories(mnt);
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    // The guard unmounts with MNT_DETACH when the test leaves by any path, failed assertions
    // included.
    struct Unmount {
        fs::path p;
        ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
    } unmount{mnt};

    SlicingExportOptions o = optionsFor(dir.path(), &order);
    o.exportFolder = (mnt / "Survey_Tomvex").string();
    const SlicingExportResult r = ExportForSlicing(set, o);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.combined, CombinedWriteFailed);
    EXPECT_EQ(r.reports.back(), "Tom-Vex file create error! Error 103. Impossible to write the file, the disk may be full");
    // No combined file that is shorter than its profile; the path is there.
    EXPECT_FALSE(fs::exists(fs::path(o.exportFolder) / (s.name + ".rd3")));
    EXPECT_FALSE(fs::exists(fs::path(o.exportFolder) / (s.name + ".rad")));
    EXPECT_TRUE(fs::exists(fs::path(o.exportFolder) / (s.name + "_G01.pos")));
}

TEST(SlicingExport, CombinedHeaderTailIsReadBack)
{
    TempDir dir;
    Spec s;
    s.processing = {1, 6};
    CProfileSet set;
    writeProfile(dir.path(), s, set);
    const ChannelOrderTable order = orderOf(s);
    fs::create_directories(dir / "out");
    ASSERT_EQ(set.WriteCombined((dir / "out").string(), &order), CombinedOk);
    CombinedHeaderTail tail;
    ASSERT_TRUE(ReadCombinedHeaderTail((dir / "out" / (s.name + ".rad")).string(), tail));
    EXPECT_EQ(tail.channels, 2);
    // Channels 1 and 6 give x offsets 0.125 and 0.75 (6 × 0.125) and y offsets −0.5 and −3.0.
    EXPECT_EQ(tail.xOffsets, (std::vector<double>{0.125, 0.75}));
    EXPECT_EQ(tail.yOffsets, (std::vector<double>{-0.5, -3.0}));
    // A channel header is no combined header.
    EXPECT_FALSE(ReadCombinedHeaderTail((dir / (s.name + "_A000.rad")).string(), tail));
}
