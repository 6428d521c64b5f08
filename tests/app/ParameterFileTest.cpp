/*
 * Tests the parameter image of kParameterFileSize bytes. Fields set in a ParameterFile must land
 * at fixed byte offsets, a load followed by a save must keep bytes the struct has no field for,
 * and a short file overrides only the bytes it holds. Further tests cover the time base taken from
 * a TimeBaseSource with a fallback, the reset of out-of-range selections, the derived sampling
 * values, the trigger counts per trace, a save that fails part way, and the trigger code written
 * to profile headers. Load and save go through files in a TempDir, while the offset checks read
 * toBytes directly.
 */
#include "ParameterFile.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <csignal>
#include <sys/resource.h>

using delva::test::TempDir;

namespace {

// Copies sizeof(T) bytes from any offset into a value, so unaligned fields such as the interval at
// set offset 9 are read without an unaligned access; byte order is the host's.
template <typename T> T at(const std::array<std::uint8_t, kParameterFileSize>& b, std::size_t off)
{
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
}

// Time base source with a fixed answer; nullopt stands for a unit that gives none.
struct FixedUnit : TimeBaseSource {
    std::optional<double> v;
    std::optional<double> queryTimeBase() override { return v; }
};

} // namespace

TEST(ParameterFile, DefaultImageHasEveryFieldAtItsOffset)
{
    ParameterFile pf;
    pf.parameterSets[3].interval = 1.25;
    pf.parameterSets[3].antennaSeparation = -7.5;
    pf.wheels[2].calibration = 812.5;
    pf.wheels[2].direction = -1;
    pf.headerSet.triggerCode = 0x5A;
    pf.selectedAntenna = 4;
    pf.triggerSource = 2;
    pf.selectedWheel = 1;
    const auto b = pf.toBytes();

    struct Row { const char* field; std::size_t off; double expect; double got; };
    // Sets are 32-byte entries from byte 896 and wheels are 32-byte entries from byte 2208, so set
    // 3 begins at 992 and wheel 2 at 2272.
    const std::size_t set3 = 896 + 3 * 32, wheel2 = 2208 + 2 * 32;
    // Rows for fields not set above expect the defaults the image must hold, such as 512 samples
    // and 4 stacks.
    const Row rows[] = {
        {"timeBase", 0, 0.001, at<double>(b, 0)},
        {"antennaCount", 32, 5, double(at<std::uint16_t>(b, 32))},
        {"wheelCount", 36, 3, double(at<std::uint16_t>(b, 36))},
        {"set.samples", set3 + 0, 512, double(at<std::uint16_t>(b, set3 + 0))},
        {"set.stacks", set3 + 2, 4, double(at<std::uint16_t>(b, set3 + 2))},
        {"set.signalPosition", set3 + 4, 0, double(at<std::uint16_t>(b, set3 + 4))},
        {"set.frequencySteps", set3 + 6, 10, double(at<std::uint16_t>(b, set3 + 6))},
        {"set.interval (unaligned)", set3 + 9, 1.25, at<double>(b, set3 + 9)},
        {"set.antennaSeparation", set3 + 18, -7.5, at<double>(b, set3 + 18)},
        {"wheel.calibration", wheel2 + 20, 812.5, at<double>(b, wheel2 + 20)},
        {"wheel.direction", wheel2 + 28, -1, double(at<std::int16_t>(b, wheel2 + 28))},
        {"headerSet.triggerCode", 2908, 0x5A, double(b[2908])},
        {"selectedAntenna", 2932, 4, double(b[2932])},
        {"triggerSource", 2933, 2, double(b[2933])},
        {"selectedWheel", 2934, 1, double(b[2934])},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.expect, r.got) << r.field << " at offset " << r.off;
    // Antenna names sit in 20-byte slots from byte 64, so the fortieth is at 844; wheel names
    // start each 32-byte wheel entry, so the twentieth is at 2816.
    EXPECT_STREQ("Antenna 1", reinterpret_cast<const char*>(b.data() + 64));
    EXPECT_STREQ("Antenna 40", reinterpret_cast<const char*>(b.data() + 64 + 39 * 20));
    EXPECT_STREQ("Wheel 20", reinterpret_cast<const char*>(b.data() + 2208 + 19 * 32));
    // The byte after the three selection bytes at 2932 to 2934 must be zero.
    EXPECT_EQ(0, b[2935]);
}

TEST(ParameterFile, ReservedBytesSurviveRoundTrip)
{
    TempDir dir;
    std::array<std::uint8_t, kParameterFileSize> img = ParameterFile().toBytes();
    // Bytes at these offsets are marked 0xA5; after load and save the whole image must match, so
    // load has to keep bytes it has no field for.
    for (std::size_t off : {8u, 40u, 870u, 896u + 17u, 896u + 30u, 2208u + 31u, 2860u, 2940u})
        img[off] = 0xA5;
    std::string bytes(reinterpret_cast<const char*>(img.data()), img.size());
    delva::test::writeFileBytes(dir / "eeprom.dat", bytes);

    ParameterFile pf;
    ASSERT_TRUE(pf.load(dir / "eeprom.dat", nullptr));
    pf.timeBase = 0.001; // load replaced it; put the stored value back to compare
    ASSERT_TRUE(pf.save(dir / "out.dat"));
    EXPECT_EQ(bytes, delva::test::readFileBytes(dir / "out.dat"));
}

// Only the first 100 bytes of the image are written. The counts and the first two name slots, at
// 64 to 103, fall wholly or partly inside, while set 0 at 896 and the third name at 104 keep their
// defaults.
TEST(ParameterFile, ShortFileReplacesOnlyItsLength)
{
    TempDir dir;
    ParameterFile src;
    src.antennaCount = 7;
    src.wheelCount = 2;
    src.setAntennaName(0, "GPR 400");
    src.setAntennaName(1, "Second antenna");
    src.parameterSets[0].samples = 1024;
    auto img = src.toBytes();
    delva::test::writeFileBytes(dir / "eeprom.dat", std::string(reinterpret_cast<const char*>(img.data()), 100));

    ParameterFile pf;
    ASSERT_TRUE(pf.load(dir / "eeprom.dat", nullptr));
    EXPECT_EQ(7, pf.antennaCount);
    EXPECT_EQ(2, pf.wheelCount);
    EXPECT_EQ("GPR 400", pf.antennaName(0));
    EXPECT_EQ("Second antenna", pf.antennaName(1).substr(0, 14)); // bytes 84..99 came from the file
    EXPECT_EQ(512, pf.parameterSets[0].samples);                   // past byte 100: default
    EXPECT_EQ("Antenna 3", pf.antennaName(2));
}

TEST(ParameterFile, TimeBaseFromUnitOrFallback)
{
    struct Case { const char* name; std::optional<double> unit; double expect; };
    // Units from 1e-11 to 0.1, bounds included, are taken; no answer, or any value outside that
    // range, gives 0.01, even when the file itself is missing.
    const Case cases[] = {
        {"not connected", std::nullopt, 0.01},
        {"in range", 0.0001, 0.0001},
        {"lower bound", 1e-11, 1e-11},
        {"upper bound", 0.1, 0.1},
        {"too small", 1e-12, 0.01},
        {"too large", 0.2, 0.01},
    };
    for (const auto& c : cases) {
        FixedUnit u;
        u.v = c.unit;
        ParameterFile pf;
        pf.load("/nonexistent/eeprom.dat", &u);
        EXPECT_DOUBLE_EQ(c.expect, pf.timeBase) << c.name;
    }
}

TEST(ParameterFile, MissingFileKeepsDefaultsAndInvalidSelectionsReset)
{
    ParameterFile pf;
    EXPECT_FALSE(pf.load("/nonexistent/eeprom.dat", nullptr));
    EXPECT_EQ(512, pf.selectedSet().samples);

    // A folder of that name opens as a stream and reads nothing: no file either.
    TempDir dir;
    std::filesystem::create_directory(dir / "eeprom.dat");
    ParameterFile fromFolder;
    EXPECT_FALSE(fromFolder.load(dir / "eeprom.dat", nullptr));
    EXPECT_EQ(512, fromFolder.selectedSet().samples);

    // A selection equal to its count is already out of range, so antenna 5 of 5 and wheel 3 of 3
    // go back to 0, and so does trigger source 3.
    pf.selectedAntenna = 5; // == antennaCount
    pf.triggerSource = 3;
    pf.selectedWheel = 3;
    pf.validateSelections();
    EXPECT_EQ(0, pf.selectedAntenna);
    EXPECT_EQ(0, pf.triggerSource);
    EXPECT_EQ(0, pf.selectedWheel);
}

TEST(ParameterFile, DerivedValues)
{
    ParameterSet s;
    s.samples = 512;
    s.frequencySteps = 10;
    // 512 samples at 10000 MHz span 0.0512 µs, which is the 51.2 ns time window; with no frequency
    // steps the result is 0 rather than a division by zero.
    EXPECT_NEAR(10000.0, samplingFrequencyMHz(s, 0.00001), 1e-6);
    EXPECT_NEAR(51.2, timeWindowNs(s, 0.00001), 1e-9);
    s.frequencySteps = 0;
    EXPECT_EQ(0.0, samplingFrequencyMHz(s, 0.001));

    // The exponent is the floor of log2 of the stack count, so 3 gives 1 and 512 gives 9.
    const std::pair<int, int> stacks[] = {{1, 0}, {2, 1}, {4, 2}, {512, 9}, {3, 1}};
    for (auto [st, e] : stacks)
        EXPECT_EQ(e, stackExponent(std::uint16_t(st))) << st;
}

TEST(ParameterFile, TriggerValues)
{
    ParameterSet s;
    WheelEntry w;
    w.calibration = 500.0;
    w.direction = -1;

    s.interval = 0.0001; // 0.1024 counts truncates to 0, raised to 1
    // Time triggering here uses 1024 counts per interval unit: one count gives an actual interval
    // of 1/1024, and the direction is 1 whatever the wheel says.
    auto t = triggerValues(s, w, TriggerTime);
    EXPECT_EQ(1u, t.countsPerTrace);
    EXPECT_DOUBLE_EQ(1.0 / 1024, t.actualInterval);
    EXPECT_EQ(1, t.traceDirection);

    s.interval = 0.05;
    // Distance triggering takes interval times calibration, 0.05 * 500 = 25 counts, gives back 25
    // / 500 = 0.05 as the actual interval, and follows the wheel's direction of -1.
    t = triggerValues(s, w, TriggerDistance);
    EXPECT_EQ(25u, t.countsPerTrace);
    EXPECT_DOUBLE_EQ(0.05, t.actualInterval);
    EXPECT_EQ(-1, t.traceDirection);

    w.calibration = 0.0; // uncalibrated wheel must not divide by zero
    t = triggerValues(s, w, TriggerKeyboard);
    EXPECT_EQ(1u, t.countsPerTrace);
    EXPECT_EQ(0.0, t.actualInterval);
}

TEST(ParameterFile, CountsPerTraceAreWholeAndAtLeastOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        int trigger;
        double interval, calibration;
        std::uint32_t counts;
    };
    // NaN or negative values give one count, and a huge product clamps to the largest 32-bit
    // value. Products a rounding step below a whole number, such as 28.999999999999996, count as
    // that whole number, 29, while 12.3 still truncates to 12.
    const Case cases[] = {
        {TriggerTime, nan, 0.0, 1},            // no value: one count, not a cast of NaN
        {TriggerTime, -0.5, 0.0, 1},
        {TriggerTime, 0.25, 0.0, 256},
        {TriggerTime, 1e300, 0.0, 4294967295u},
        {TriggerDistance, nan, 1000.0, 1},
        {TriggerDistance, 0.25, nan, 1},
        {TriggerDistance, 0.29, 100.0, 29},     // 0.29 * 100 is 28.999999999999996
        {TriggerDistance, 0.57, 100.0, 57},     // 56.99999999999999
        {TriggerDistance, 0.0123, 1000.0, 12},  // a true fraction still truncates
        {TriggerKeyboard, 0.25, 1000.0, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trigger << " " << c.interval << " " << c.calibration);
        ParameterSet s;
        s.interval = c.interval;
        WheelEntry w;
        w.calibration = c.calibration;
        w.direction = 1;
        EXPECT_EQ(triggerValues(s, w, c.trigger).countsPerTrace, c.counts);
    }
}

TEST(ParameterFile, FailedSaveLeavesThePreviousFileWhole)
{
    TempDir dir;
    ParameterFile stored;
    stored.setAntennaName(0, "GX 450");
    ASSERT_TRUE(stored.save(dir / "eeprom.dat"));
    const std::string before = delva::test::readFileBytes(dir / "eeprom.dat");

    // A file-size limit makes the next write fail part way, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of ending the
    // process; the 1000-byte limit sits below the image size, which the offsets above put past
    // 2934 bytes.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ParameterFile changed;
    changed.setAntennaName(0, "changed");
    const bool ok = changed.save(dir / "eeprom.dat");
    // The old limit is restored before any check, so a failing check cannot leave later tests
    // running under the small limit.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(ok);
    // The earlier file must be unchanged, byte for byte, after the failed save.
    EXPECT_EQ(delva::test::readFileBytes(dir / "eeprom.dat"), before);
}

TEST(ParameterFile, HeaderTriggerCodeFollowsTheTriggerTheProfileRunsOn)
{
    struct Case {
        int configured, source, expected;
    } cases[] = {
        {0, TriggerDistance, 0},     {5, TriggerDistance, 5},     {128, TriggerDistance, 0},
        {255, TriggerDistance, 0},   {0, TriggerTime, 253},       {128, TriggerTime, 128},
        {253, TriggerTime, 253},     {255, TriggerTime, 253},     {0, TriggerKeyboard, 255},
        {128, TriggerKeyboard, 255},
    };
    // Distance keeps a configured code below 128 and writes 0 for 128 and above; time writes 253
    // unless 128 is configured; keyboard writes 255 in each case here.
    for (const Case& c : cases)
        EXPECT_EQ(headerTriggerCode(std::uint8_t(c.configured), c.source), c.expected)
            << "configured " << c.configured << " source " << c.source;
}
