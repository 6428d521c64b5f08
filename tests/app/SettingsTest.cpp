/*
 * Checks the settings layer in both store kinds. Section names match in any case but keys keep
 * theirs, and integer, string and binary values read back. QtSettingsStore values survive into a
 * new instance on the same ini file. AppSettings and PositioningSettings are read from an empty
 * MemorySettingsStore to pin each default. The velocity binary rule, the exit save and the
 * special-parameters save are traced through a memory store. RecentFileList is checked for its cap
 * of four, newest-first order and duplicate handling across a save and a read.
 */
#include "AppSettings.h"
#include "MemorySettingsStore.h"
#include "QtSettingsStore.h"
#include "RecentFileList.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using delva::test::TempDir;

namespace {

// Pairs a trace label with a factory so one test body runs unchanged against every store; the
// factory receives an ini path, which the memory store ignores.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<SettingsStore>(const std::string& ini)> make;
};

// The round-trip test loops over these entries in order, so adding an entry extends that test to
// another store.
const StoreKind kStores[] = {
    {"memory", [](const std::string&) { return std::make_unique<MemorySettingsStore>(); }},
    {"qsettings", [](const std::string& ini) { return std::make_unique<QtSettingsStore>(ini); }},
};

// Copies the float's raw four bytes in host byte order, so tests compare exact byte patterns
// rather than rounded floats.
std::vector<std::uint8_t> floatBytes(float f)
{
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

} // namespace

TEST(SettingsStore, SectionsIgnoreCaseAndTypesRoundTrip)
{
    for (const StoreKind& kind : kStores) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        // Each iteration gets its own temporary directory, so the qsettings store always starts
        // from a fresh file.
        auto st = kind.make((dir / "s.ini").string());
        st->setInt("Settings", "GPS_ONOFF", 1);
        st->setString("settings", "CurrentDir", "/data/survey 1");
        // The section "GPS Set" contains a space and is read back as "gps set", so case folding
        // covers multi-word sections too.
        st->setBinary("GPS Set", "blob", {0, 1, 255, 0});
        EXPECT_EQ(st->getInt("settings", "GPS_ONOFF", 0), 1);
        EXPECT_EQ(st->getInt("SETTINGS", "GPS_ONOFF", 0), 1);
        EXPECT_EQ(st->getString("Settings", "CurrentDir", "x"), "/data/survey 1");
        EXPECT_EQ(st->getBinary("gps set", "blob"), (std::vector<std::uint8_t>{0, 1, 255, 0}));
        // Missing values give the caller's default, and keys keep their case.
        EXPECT_EQ(st->getInt("settings", "gps_onoff", 42), 42);
        EXPECT_EQ(st->getString("General", "nothing", "dflt"), "dflt");
        // An absent binary value gives no value at all, not an empty vector, so callers can tell a
        // missing value from a zero-length one.
        EXPECT_FALSE(st->getBinary("settings", "velocity").has_value());
    }
}

TEST(SettingsStore, QSettingsValuesSurviveANewInstance)
{
    TempDir dir;
    const std::string ini = (dir / "s.ini").string();
    {
        QtSettingsStore st(ini);
        st.setInt("TS Set", "Baudrate", 3);
        // A key containing slashes must be written and read back as one key name.
        st.setString("General", "Key/with/slashes", "v");
        st.setBinary("settings", "velocity", floatBytes(0.12f));
    }
    QtSettingsStore again(ini);
    EXPECT_EQ(again.getInt("ts set", "Baudrate", 0), 3);
    EXPECT_EQ(again.getString("general", "Key/with/slashes", ""), "v");
    EXPECT_EQ(again.getBinary("Settings", "velocity"), floatBytes(0.12f));
}

TEST(SettingsStore, DefaultStoreLivesUnderXdgConfigHome)
{
    QtSettingsStore st;
    // The test environment must set XDG_CONFIG_HOME for this test.
    const std::string cfg = std::getenv("XDG_CONFIG_HOME");
    // rfind from position 0 can only match at the start, so this asserts that the path begins with
    // the config directory; the path is printed on failure.
    EXPECT_EQ(st.fileName().rfind(cfg, 0), 0u) << st.fileName();
    // Both names only have to appear somewhere in the path, whatever folder layout sits below the
    // config directory.
    EXPECT_NE(st.fileName().find("KORVIK DudOdurovo"), std::string::npos);
    EXPECT_NE(st.fileName().find("DELVA-Soft"), std::string::npos);
}

TEST(AppSettings, EveryDefaultFromAnEmptyStore)
{
    MemorySettingsStore st;
    AppSettings s;
    // With no keys in the store, every field must come out as the default listed below.
    s.read(st);
    EXPECT_EQ(s.currentDir, "");
    EXPECT_EQ(s.defaultFileName, "Profile_");
    EXPECT_EQ(s.metric, 1);
    EXPECT_EQ(s.scale, 0);
    EXPECT_EQ(s.beeper, 0);
    EXPECT_FLOAT_EQ(s.velocity, 100.0f);
    EXPECT_EQ(s.ifaceIndex, 0);
    EXPECT_EQ(s.ethCorrection, 0);
    EXPECT_EQ(s.missedTracesMode, 0);
    EXPECT_EQ(s.bidirectionalMode, 0);
    EXPECT_EQ(s.remouteControlMode, 0);
    EXPECT_EQ(s.sequences, 11);
    EXPECT_EQ(s.reprate, 208);
    EXPECT_EQ(s.combFile, 1);

    PositioningSettings p;
    p.read(st);
    EXPECT_EQ(p.totalStation, 0);
    EXPECT_EQ(p.gpsOnOff, 0);
    // Comparing whole arrays checks all serial fields in one assertion, and a failure prints every
    // value at once.
    EXPECT_EQ((std::array{p.ts.port, p.ts.baudrate, p.ts.bits, p.ts.parity, p.ts.stopBit, p.tsSelect}),
              (std::array{0, 6, 4, 2, 0, 0}));
    EXPECT_EQ((std::array{p.gps.port, p.gps.baudrate, p.gps.bits, p.gps.parity, p.gps.stopBit, p.gpsProtocol,
                          p.gpsOutputFormat}),
              (std::array{0, 5, 4, 2, 0, 1, 0}));
}

TEST(AppSettings, VelocityBinaryRule)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> stored;
        float expect;
    };
    const std::vector<std::uint8_t> v25 = floatBytes(0.25f);
    const std::vector<std::uint8_t> v100 = floatBytes(100.0f);
    // With only two bytes stored, the reader is expected to overwrite just the first two bytes of
    // the 100.0f default.
    std::vector<std::uint8_t> two = {v25[0], v25[1]};
    float partial;
    // The expected result takes the first two bytes from 0.25f and the last two from the 100.0f
    // default, as a two-byte read into the default would leave it.
    std::vector<std::uint8_t> mixed = {v25[0], v25[1], v100[2], v100[3]};
    std::memcpy(&partial, mixed.data(), 4);
    std::vector<std::uint8_t> longer = v25;
    // The three bytes after a valid float must be ignored.
    longer.insert(longer.end(), {9, 9, 9});
    const std::vector<Case> cases = {
        {"exact 4 bytes", v25, 0.25f},
        {"longer value: first 4 bytes", longer, 0.25f},
        {"2 bytes replace only 2 bytes", two, partial},
        {"empty value keeps the default", {}, 100.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySettingsStore st;
        st.setBinary("settings", "velocity", c.stored);
        AppSettings s;
        s.read(st);
        // memcmp compares bit patterns, so the mixed-byte float is checked exactly even if it is
        // not a tidy number.
        EXPECT_EQ(std::memcmp(&s.velocity, &c.expect, 4), 0);
    }
    // The writer always stores 4 bytes.
    MemorySettingsStore st;
    AppSettings s;
    s.velocity = 0.1f;
    // saveAtExit writes the four bytes of the current value under "settings", and the value reads
    // back through the name "Settings".
    s.saveAtExit(st);
    EXPECT_EQ(st.getBinary("Settings", "velocity"), floatBytes(0.1f));
}

TEST(AppSettings, ExitSavesOnlyItsValuesAndRoundTrips)
{
    MemorySettingsStore st;
    AppSettings s;
    s.currentDir = "/srv/p";
    s.metric = 0;
    s.ifaceIndex = 3;
    s.sequences = 20; // written only by the special parameters dialog
    // saveAtExit must leave sequences and reprate out of the store, so the 20 set here is not
    // saved.
    s.saveAtExit(st);
    EXPECT_FALSE(st.contains("settings", "sequences"));
    EXPECT_FALSE(st.contains("settings", "reprate"));
    // One exit save flushes the store exactly once.
    EXPECT_EQ(st.flushCount(), 1);
    AppSettings r;
    r.read(st);
    EXPECT_EQ(r.currentDir, "/srv/p");
    EXPECT_EQ(r.metric, 0);
    EXPECT_EQ(r.ifaceIndex, 3);
    // With no stored key, sequences reads back as its default of 11, not the 20 set before saving.
    EXPECT_EQ(r.sequences, 11);
    // saveSpecialParameters is the call that stores sequences, so the same read now returns 20.
    s.saveSpecialParameters(st);
    r.read(st);
    EXPECT_EQ(r.sequences, 20);
}

TEST(RecentFileList, KeepsFourNewestFirstWithoutDuplicates)
{
    RecentFileList l;
    // Five adds to a list capped at four drop the oldest entry, "a".
    for (const char* f : {"a", "b", "c", "d", "e"})
        l.add(f);
    EXPECT_EQ(l.files(), (std::vector<std::string>{"e", "d", "c", "b"}));
    // Adding a name already in the list moves it to the front instead of storing it twice, so the
    // count stays at four.
    l.add("c");
    EXPECT_EQ(l.files(), (std::vector<std::string>{"c", "e", "d", "b"}));

    MemorySettingsStore st;
    l.save(st);
    RecentFileList r;
    r.read(st);
    EXPECT_EQ(r.files(), l.files());
    // After a removal the list is saved again, and the next read must not bring "e" back.
    r.remove("e");
    r.save(st);
    RecentFileList r2;
    r2.read(st);
    EXPECT_EQ(r2.files(), (std::vector<std::string>{"c", "d", "b"}));
}
