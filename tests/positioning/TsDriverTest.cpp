// Total-station drivers: reply parsing and polling with scripted port
// chunks, then every instrument against its emulator over a real
// pseudo-terminal, including the error replies.
#include "CSerialCommHelper.h"
#include "CTStation.h"
#include "CommHelperLink.h"
#include "PositionPaneLogic.h"
#include "ProfilePositions.h"
#include "TempDir.h"
#include "ThreadMessages.h"
#include "TsDrivers.h"
#include "TsEmulator.h"
#include "TsPositionSource.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

namespace {

// Hands out one scripted chunk per read; "no byte" once the script is empty.
class ScriptedLink final : public SerialLink {
public:
    explicit ScriptedLink(std::deque<std::string> chunks) : m_chunks(std::move(chunks)) {}
    bool open(const SerialConfig&) override { return true; }
    void close() override {}
    // Data is reported only while chunks remain, so an empty script behaves like a silent
    // instrument.
    bool waitForData(int) override { return !m_chunks.empty(); }
    bool readAvailable(std::string& out) override
    {
        // reads counts every call, including those after the script is empty. Those calls append
        // nothing but still succeed.
        ++reads;
        if (!m_chunks.empty()) {
            out += m_chunks.front();
            m_chunks.pop_front();
        }
        return true;
    }
    bool write(const std::string& b) override
    {
        // Everything a driver sends is collected, so Start()'s command sequence can be compared
        // byte for byte.
        written += b;
        return true;
    }
    std::string written;
    int reads = 0;

private:
    std::deque<std::string> m_chunks;
};

TEST(TsParsers, GeodimeterLabelledValues)
{
    TsRecord r;
    // Code 0 means success. Labels 37, 38 and 39 give x, y and z, with the first label after three
    // leading characters.
    EXPECT_EQ(parseGeodimeter("abc37=1234.567\r\n38=2345.678\r\n39=12.345\r\n>", r), 0);
    EXPECT_DOUBLE_EQ(r.x, 1234.567);
    EXPECT_DOUBLE_EQ(r.y, 2345.678);
    EXPECT_DOUBLE_EQ(r.z, 12.345);

    // Each rejected reply gives code 4: a wrong second label, the first label not at offset 3,
    // all-zero values, an empty number, or a reply cut right after label 39. Negative values pass,
    // so only all-zero coordinates are refused.
    struct Case {
        const char* name;
        const char* text;
        int code;
    } cases[] = {
        {"second label is 39", "abc37=1234.567\r\n39=2345.678\r\n39=12.345\r\n>", 4},
        {"first label not at 3", "ab37=1234.567\r\n38=2345.678\r\n39=12.345\r\n>", 4},
        {"all zero", "abc37=0.000\r\n38=0.000\r\n39=0.000\r\n>", 4},
        {"number missing", "abc37=\r\n38=2345.678\r\n39=12.345\r\n>", 4},
        {"negative values", "abc37=-5.5\r\n38=-6.25\r\n39=0\r\n>", 0},
        {"cut after the last label", "abc37=1.5\r\n38=2.5\r\n39=", 4},
    };
    for (const auto& c : cases) {
        TsRecord q;
        EXPECT_EQ(parseGeodimeter(c.text, q), c.code) << c.name;
    }
}

TEST(TsParsers, LeicaGgaFieldsAndTime)
{
    TsRecord r;
    // x, y and z come from the third, fifth and tenth comma fields. The time 101530.50 splits into
    // 10 h, 15 min, 30 s and 500 ms.
    EXPECT_EQ(parseLeicaGga("$GPGGA,101530.50,1000.000,N,2000.000,E,4,10,1.0,35.2,M,0.0,M,,*5A", r), 0);
    EXPECT_DOUBLE_EQ(r.x, 1000.0);
    EXPECT_DOUBLE_EQ(r.y, 2000.0);
    EXPECT_DOUBLE_EQ(r.z, 35.2);
    EXPECT_EQ(r.hour, 10);
    EXPECT_EQ(r.minute, 15);
    EXPECT_EQ(r.second, 30);
    EXPECT_EQ(r.millisecond, 500);

    TsRecord z;
    // Empty coordinate fields parse as 0, and all-zero coordinates give 4.
    EXPECT_EQ(parseLeicaGga("$GPGGA,101530.50,,N,,E,4,10,1.0,,M,0.0,M,,*5A", z), 4) << "empty fields stay 0";
    TsRecord s;
    EXPECT_EQ(parseLeicaGga("$GPGGA,101530.50,1,N,2,E,4", s), 3) << "no '*'";
    // A short sentence does not borrow fields from the one after its '*'.
    TsRecord t;
    EXPECT_EQ(parseLeicaGga("$GPGGA,1,0,N,0,E*00\r\n$GPGGA,1,5,N,6,E,4,10,1.0,7,M", t), 4);
}

TEST(TsParsers, TopconCommaFields)
{
    TsRecord r;
    // x, y and z are the three fields after the seventh comma, and the reply ends in CRLF.
    const std::string ok = "Ei 0012,+00001.000,090.00000,045.00000,00000,00,00,1000.5000,2000.2500,35.0000\r\n";
    EXPECT_EQ(parseTopcon(ok, r), 0);
    EXPECT_DOUBLE_EQ(r.x, 1000.5);
    EXPECT_DOUBLE_EQ(r.y, 2000.25);
    EXPECT_DOUBLE_EQ(r.z, 35.0);
    // Each rejection gives 4: only six commas, a seventh comma beyond 80 characters (here at
    // offset 90), all-zero coordinates, a Z with no line end, or a Y that is not a number.
    struct Case {
        const char* name;
        std::string text;
        int code;
    } cases[] = {
        {"six commas", "Ei 0012,+00001.000,090.00000,045.00000,00000,00 1000.5,2000.25,35.0\r\n", 4},
        {"seventh comma past 80", "Ei " + std::string(75, '0') + ",1,2,3,4,5,6,1000.5,2000.25,35.0\r\n", 4},
        {"all zero", "Ei 0,0,0,0,0,0,0,0.0,0.0,0.0\r\n", 4},
        {"Z without end", "Ei 0,0,0,0,0,0,0,1.0,2.0,3.0", 4},
        {"Y not a number", "Ei 0,0,0,0,0,0,0,1.0,x,3.0\r\n", 4},
    };
    for (const auto& c : cases) {
        TsRecord q;
        EXPECT_EQ(parseTopcon(c.text, q), c.code) << c.name;
    }
}

TEST(TsDriversPolling, GeodimeterWaitsForMoreThan29CharactersAndThePrompt)
{
    // 29 characters ending in '>' are not parsed; nothing completes in 10 polls.
    ScriptedLink shortReply({"abc37=1.50\r\n38=2.5\r\n39=3.5\r\n>"});
    ASSERT_EQ(std::string("abc37=1.50\r\n38=2.5\r\n39=3.5\r\n>").size(), 29u);
    TsRecord r;
    // read(link, record, waitMs) returns 2 when text arrived but no complete reply did, and 1 when
    // nothing arrived at all.
    EXPECT_EQ(CGDM600().read(shortReply, r, 10), 2);

    ScriptedLink pieces({"abc37=1234.567\r\n", "38=2345.678\r\n", "39=12.345\r\n>"});
    // The reply split across three reads is joined before parsing.
    EXPECT_EQ(CGDM600().read(pieces, r, 10), 0);
    EXPECT_DOUBLE_EQ(r.y, 2345.678);

    ScriptedLink silent({});
    EXPECT_EQ(CGDM600().read(silent, r, 10), 1);
}

TEST(TsDriversPolling, LeicaDropsStrayCharactersAndNeedsTheStar)
{
    // "xyz" before '$' is dropped, and the sentence start "$GP", split across chunks, is still
    // found.
    ScriptedLink link({"xy", "z$GP", "GGA,101530.50,1000.000,N,2000.000,E,4,10,1.0,35.2,M,0.0,M,,*5A\r\n"});
    TsRecord r;
    EXPECT_EQ(CLeica_1205P().read(link, r, 10), 0);
    EXPECT_DOUBLE_EQ(r.x, 1000.0);
    EXPECT_EQ(r.millisecond, 500);

    // An RMC sentence ahead of the GGA one is skipped.
    ScriptedLink rmcFirst({"$GPRMC,1,2,3*00\r\n$GPGGA,1,5,N,6,E,4,10,1.0,7,M,,*00\r\n"});
    EXPECT_EQ(CLeica_1205P().read(rmcFirst, r, 10), 0);
    EXPECT_DOUBLE_EQ(r.z, 7.0);

    ScriptedLink noStar({"$GPGGA,101530.50,1000.000,N,2000.000,E,4"});
    EXPECT_EQ(CLeica_1205P().read(noStar, r, 10), 3);

    ScriptedLink noGga({"$GPRMC,1,2,3*00\r\n"});
    // A stream holding only non-GGA sentences gives 2, as an incomplete Geodimeter reply does.
    EXPECT_EQ(CLeica_1205P().read(noGga, r, 10), 2);
}

TEST(TsDriversPolling, TopconLimitsAndE200)
{
    TsRecord r;
    ScriptedLink e200({"E2", "00\r\n"});
    // "E200" split across two reads is recognised and returned as code 60, not as a parse failure.
    EXPECT_EQ(CTopcon().read(e200, r, 10), 60);

    ScriptedLink tooLong({std::string(200, 'U'), std::string(100, 'U')});
    // 300 bytes with no "Ei " give 3. So does a reply that starts with "Ei " but reaches 313 bytes
    // with no line end.
    EXPECT_EQ(CTopcon().read(tooLong, r, 10), 3);

    ScriptedLink replyTooLong({"Ei " + std::string(250, '1'), std::string(60, '2')});
    EXPECT_EQ(CTopcon().read(replyTooLong, r, 10), 3);

    // Noise before "Ei " is dropped; the reply is cut after its line end.
    ScriptedLink ok({"junk\r\nEi 0012,+00001.000,090.00000,", "045.00000,00000,00,00,10.0,20.0,3.0\r\nEi 9,9"});
    EXPECT_EQ(CTopcon().read(ok, r, 10), 0);
    EXPECT_DOUBLE_EQ(r.x, 10.0);

    ScriptedLink start({});
    // Start() only writes; the exact bytes are checked, ending in a CR with no LF.
    CTopcon().Start(start);
    EXPECT_EQ(start.written, "/B 0,0,0,-7,0,0,0,0,0,0,0,0\r\n*/PA 1,1,,\r\nEi\r");
}

// ------------------------------------------------------- against the emulators

struct EmuCase {
    // Fields: test name, emulated instrument, emulator fault mode, and the code expected from the
    // second read.
    const char* name;
    TsEmulator::Model model;
    TsEmulator::Fault fault;
    int code;
};

class TsEmulated : public ::testing::TestWithParam<EmuCase> {};

// Each call builds a new driver object, so nothing is carried in the driver from one read to the
// next. It returns -1 only for a model outside the three.
int readOnce(TsEmulator::Model m, SerialLink& link, TsRecord& r, int waitMs)
{
    switch (m) {
    case TsEmulator::Model::Geodimeter: return CGDM600().read(link, r, waitMs);
    case TsEmulator::Model::Leica: return CLeica_1205P().read(link, r, waitMs);
    case TsEmulator::Model::Topcon: return CTopcon().read(link, r, waitMs);
    }
    return -1;
}

TEST_P(TsEmulated, DriverReadsTheInstrumentOverAPseudoTerminal)
{
    const EmuCase c = GetParam();
    TsEmulator::Options o;
    o.model = c.model;
    o.fault = c.fault;
    o.rateHz = 4;
    // With topconNeedsStart off, the Topcon emulator answers without the start sequence. At 4 Hz a
    // reply comes every 250 ms, inside the 1000 ms wait.
    o.topconNeedsStart = false;
    TsEmulator sim(o);
    std::string err;
    ASSERT_TRUE(sim.start(err)) << err;
    CSerialCommHelper port;
    CommHelperLink link(port);
    ASSERT_TRUE(link.open({sim.path(), 9600, 0, 0, 8})) << port.lastError();
    TsRecord r;
    // The first read lines up with the instrument's reply boundaries.
    readOnce(c.model, link, r, 1000);
    const int code = readOnce(c.model, link, r, 1000);
    EXPECT_EQ(code, c.code) << c.name;
    // Only successful cases check the position, and these bounds hold for the emulator's default
    // options.
    if (c.code == 0) {
        EXPECT_GT(r.x, 1000.0);
        EXPECT_LT(r.x, 1100.0);
        EXPECT_GE(r.y, 2000.0);
        EXPECT_DOUBLE_EQ(r.z, 35.0);
    }
    link.close();
}

using M = TsEmulator::Model;
using F = TsEmulator::Fault;
// The lambda turns each case name into the test name suffix.
INSTANTIATE_TEST_SUITE_P(
    Replies, TsEmulated,
    ::testing::Values(EmuCase{"geodimeter", M::Geodimeter, F::None, 0},
                      EmuCase{"geodimeter_wrong_label", M::Geodimeter, F::BadReply, 4},
                      EmuCase{"geodimeter_zero", M::Geodimeter, F::ZeroCoords, 4},
                      EmuCase{"geodimeter_truncated", M::Geodimeter, F::Truncated, 2},
                      EmuCase{"geodimeter_silent", M::Geodimeter, F::Silent, 1},
                      EmuCase{"leica", M::Leica, F::None, 0},
                      EmuCase{"leica_stray_bytes", M::Leica, F::Garbage, 0},
                      EmuCase{"leica_no_star", M::Leica, F::NoStar, 3},
                      EmuCase{"leica_zero", M::Leica, F::BadReply, 4},
                      EmuCase{"topcon", M::Topcon, F::None, 0},
                      EmuCase{"topcon_e200", M::Topcon, F::E200, 60},
                      EmuCase{"topcon_too_long", M::Topcon, F::TooLong, 3},
                      EmuCase{"topcon_few_commas", M::Topcon, F::BadReply, 4},
                      EmuCase{"topcon_silent", M::Topcon, F::Silent, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------- the front

bool waitFor(const std::function<bool()>& cond, int ms = 5000)
{
    // Polls every 10 ms, ms / 10 times (500 for the default 5000). It then checks once more, so a
    // condition that turns true at the deadline still counts.
    for (int i = 0; i < ms / 10; ++i) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return cond();
}

TEST(CTStationFront, TopconStartsAfterE200ThenPublishesPositions)
{
    TsEmulator::Options o;
    o.model = TsEmulator::Model::Topcon;
    o.fault = TsEmulator::Fault::E200;
    o.rateHz = 10;
    TsEmulator sim(o);
    std::string err;
    ASSERT_TRUE(sim.start(err)) << err;

    CSerialCommHelper port;
    CommHelperLink link(port);
    QueuedPoster poster;
    CTStation ts(link, &poster);
    ts.topconWaitMs = 1000;
    // The trailing 2 selects the Topcon driver, using the same 0/1/2 mapping as the feet test.
    // noData starts at 1 until a position arrives.
    ts.Open(true, {{sim.path(), 9600, 0, 0, 8}, 2});
    EXPECT_EQ(ts.state().noData, 1);
    ASSERT_TRUE(waitFor([&] { return sim.topconStarts() > 0; })) << "start sequence after E200";
    EXPECT_NE(sim.received().find("/B 0,0,0,-7,0,0,0,0,0,0,0,0\r\n*/PA 1,1,,\r\nEi\r"), std::string::npos);
    EXPECT_EQ(ts.state().noData, 1) << "E200 is not a position";
    ProfilePositions positions;
    TsPositionSource source(ts, &positions);
    std::string why;
    // While noData is set, the source refuses to start, and both readyForStart and reasonText
    // report kNoData.
    EXPECT_FALSE(source.readyForStart(why));
    EXPECT_EQ(why, TsPositionSource::kNoData);
    EXPECT_EQ(source.reasonText(false), TsPositionSource::kNoData);
    // Once the emulator's fault mode is cleared, positions arrive, and newPosition 1 marks one not
    // yet taken.
    sim.setFault(TsEmulator::Fault::None);
    ASSERT_TRUE(waitFor([&] { return ts.state().noData == 0; }));
    const TsState s = ts.state();
    EXPECT_GT(s.x, 1000.0);
    EXPECT_EQ(s.newPosition, 1);

    // Cycle messages carry the codes seen: 60 for E200, 10 for the start, 0 for a position.
    bool saw60 = false, saw10 = false, saw0 = false;
    ThreadMessage m;
    // Every message the thread posts is kMsgTsCycle, and wParam carries that cycle's code.
    while (poster.take(m)) {
        ASSERT_EQ(m.id, kMsgTsCycle);
        saw60 |= m.wParam == 60;
        saw10 |= m.wParam == 10;
        saw0 |= m.wParam == 0;
    }
    EXPECT_TRUE(saw60 && saw10 && saw0);

    // QuitTopcon() sends the instrument's quit, counted once by the emulator, before Open(false)
    // stops the thread.
    ts.QuitTopcon();
    ASSERT_TRUE(waitFor([&] { return sim.topconQuits() == 1; }));
    ts.Open(false);
    EXPECT_FALSE(ts.running());
    // The thread's last word is (0, 0).
    ThreadMessage last{};
    while (poster.take(m))
        last = m;
    EXPECT_EQ(last.id, kMsgTsCycle);
    EXPECT_EQ(last.wParam, 0);
    EXPECT_EQ(last.lParam, 0);
}

TEST(CTStationFront, WriteStepsAndPositionFiles)
{
    TsEmulator::Options o;
    o.model = TsEmulator::Model::Geodimeter;
    o.rateHz = 20;
    o.vx = 3.0; // 3 m/s: consecutive replies 0.15 m apart
    // With vy at 4 m/s as well, each reply moves hypot(0.15, 0.20) = 0.25 m.
    o.vy = 4.0;
    TsEmulator sim(o);
    std::string err;
    ASSERT_TRUE(sim.start(err)) << err;

    CSerialCommHelper port;
    CommHelperLink link(port);
    CTStation ts(link, nullptr);
    ProfilePositions positions;
    TsPositionSource source(ts, &positions);
    std::string why;
    // active() follows the front's open state: false before Open(true), true after.
    EXPECT_FALSE(source.active());
    ts.Open(true, {{sim.path(), 9600, 0, 0, 8}, 0});
    EXPECT_TRUE(source.active());
    ASSERT_TRUE(waitFor([&] { return ts.state().noData == 0; }));
    EXPECT_TRUE(source.readyForStart(why));
    EXPECT_EQ(source.reasonText(true), "");

    delva::test::TempDir dir;
    const std::string base = (dir / "P").string();
    // openOutput() gets the same base path that CreatePositionFile() then uses to create the file.
    source.openOutput(base);
    ASSERT_EQ(positions.CreatePositionFile(base), 0);
    ASSERT_TRUE(waitFor([&] { return ts.state().newPosition == 1; }));
    // requestPosition returns -1 for the first measurement after a reset and -2 when nothing new
    // arrived since the last request. Neither adds to the distance.
    EXPECT_FLOAT_EQ(float(source.requestPosition(1, true)), -1.0f) << "first after Reset";
    EXPECT_FLOAT_EQ(float(source.requestPosition(2, true)), -2.0f) << "no new measurement";
    ASSERT_TRUE(waitFor([&] { return ts.state().newPosition == 1; }));
    // After a fresh measurement it returns the step from the previous recorded position. The loose
    // bounds leave room for several 0.25 m replies between requests.
    const double step = source.requestPosition(3, true);
    EXPECT_GT(step, 0.1);
    EXPECT_LT(step, 2.0);
    EXPECT_NEAR(source.accumulatedDistance(), step, 1e-4);
    // Only traces 1 and 3 were recorded, because the -2 result for trace 2 stored nothing.
    ASSERT_EQ(positions.positions.size(), 2u);
    EXPECT_EQ(positions.positions[0].traceNumber, 1);
    EXPECT_EQ(positions.positions[1].traceNumber, 3);
    EXPECT_NEAR(std::hypot(positions.positions[1].north - positions.positions[0].north,
                           positions.positions[1].east - positions.positions[0].east),
                step, 1e-3);
    // The file got the trace records and continuous ones (trace 0) between them.
    source.closeOutput(false);
    positions.ClosePositionFiles();
    ProfilePositions back;
    // Reading back yields only the two trace records, although the file size shows it holds more.
    ASSERT_EQ(back.ReadPositionFile(base), 0);
    EXPECT_EQ(back.positions.size(), 2u);
    EXPECT_GT(std::filesystem::file_size(base + ".cpss"),
              std::uintmax_t(ProfilePositions::kFileHeaderBytes + 2 * ProfilePositions::kRecordBytes));

    // A dialog read copies the latest and takes the new flag.
    ASSERT_TRUE(waitFor([&] { return ts.state().newPosition == 1; }));
    // read() returns the latest position and clears newPosition. After Open(false) it returns
    // nothing.
    const auto p = source.read();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(ts.state().newPosition, 0);
    ts.Open(false);
    EXPECT_FALSE(source.read().has_value()) << "closing sets no-data";
}

// One rule for feet: the instrument is set to the program's unit, and every
// driver's X, Y, Z become metres as they enter the program. The position
// records (and the steps and the distance) are then metres, like every
// header's UNITS:m, and the pane converts its distance back to feet once.
TEST(CTStationFront, AnInstrumentInFeetIsStoredInMetres)
{
    for (const auto model : {TsEmulator::Model::Geodimeter, TsEmulator::Model::Leica, TsEmulator::Model::Topcon}) {
        // select is the driver index passed to Open: 0 Geodimeter, 1 Leica, 2 Topcon.
        const int select = model == TsEmulator::Model::Geodimeter ? 0 : model == TsEmulator::Model::Leica ? 1 : 2;
        TsEmulator::Options o;
        o.model = model;
        o.rateHz = 20;
        o.x0 = 1000; // feet
        o.y0 = 2000;
        o.z0 = 100;
        o.vx = 10; // feet per second
        o.vy = 0;
        o.topconNeedsStart = false;
        TsEmulator sim(o);
        std::string err;
        ASSERT_TRUE(sim.start(err)) << err;
        CSerialCommHelper port;
        CommHelperLink link(port);
        CTStation ts(link, nullptr);
        ProfilePositions positions;
        TsPositionSource source(ts, &positions);
        TsOpenConfig cfg{{sim.path(), 9600, 0, 0, 8}, select};
        // With feet set, the stored values are the emulator's feet times 0.3048: 2000 ft east
        // becomes 609.6 m and 100 ft height becomes 30.48 m.
        cfg.feet = true;
        ts.Open(true, cfg);
        delva::test::TempDir dir;
        source.openOutput((dir / "P").string());
        ASSERT_TRUE(waitFor([&] { return ts.state().newPosition == 1; })) << select;
        // The first request after opening returns -1 and records the first position.
        ASSERT_EQ(source.requestPosition(1, true), -1.0);
        const double x0 = positions.positions.at(0).north;
        EXPECT_GE(x0, 1000 * 0.3048 - 1e-6) << select;
        EXPECT_LT(x0, 1100 * 0.3048) << select;
        EXPECT_NEAR(positions.positions[0].east, 2000 * 0.3048, 1e-6) << select;
        EXPECT_NEAR(positions.positions[0].height, 100 * 0.3048, 1e-6) << select;
        ASSERT_TRUE(waitFor([&] { return ts.state().newPosition == 1; }));
        // vy is 0, so the step equals the north difference alone.
        const double step = source.requestPosition(2, true);
        // The distance walked is metres too: the X moved by feet x 0.3048.
        EXPECT_NEAR(step, positions.positions.at(1).north - x0, 1e-3) << select;
        EXPECT_NEAR(source.accumulatedDistance(), step, 1e-3) << select;
        ts.Open(false);
        source.closeOutput(false);
    }
    // The pane turns metres into feet once: 30.48 m walked reads 100.00ft.
    PositionPaneLogic pane;
    pane.positionMessage(0, 30.48f);
    EXPECT_EQ(pane.paint(false, true, false).value, "100.00ft");
}

TEST(CTStationFront, ProgramEmulatorServesAPort)
{
    // The variable must name the folder holding the emulator program.
    const char* bin = std::getenv("DELVA_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string cmd = std::string(bin) + "/delva-ts-sim --model leica --rate 10 --seconds 3";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    // The program's first output line is the pseudo-terminal path it serves, and the newline is
    // stripped before opening it.
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    std::string path(line);
    while (!path.empty() && path.back() == '\n')
        path.pop_back();
    CSerialCommHelper port;
    CommHelperLink link(port);
    ASSERT_TRUE(link.open({path, 9600, 0, 0, 8})) << port.lastError();
    TsRecord r;
    // The first read only lines up with the reply boundaries; the second read is the one checked.
    CLeica_1205P().read(link, r, 2000);
    EXPECT_EQ(CLeica_1205P().read(link, r, 2000), 0);
    EXPECT_GT(r.x, 999.0);
    link.close();
    // pclose returning 0 means the program exited normally with status 0 after its three seconds.
    EXPECT_EQ(::pclose(p), 0);
}

} // namespace
