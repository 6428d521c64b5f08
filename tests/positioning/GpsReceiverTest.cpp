#include "CSerialCommHelper.h"
#include "GpsReceiver.h"
#include "GpsPositionSource.h"
#include "GpsState.h"
#include "GpsTestUtil.h"
#include "KGPSData.h"
#include "PositionPaneLogic.h"
#include "PositioningParamsLogic.h"
#include "PositioningSystem.h"
#include "NmeaSentence.h"
#include "ProfilePositions.h"
#include "Pty.h"
#include "SerialPorts.h"
#include "TempDir.h"
#include "ThreadMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>
#include <random>

namespace fs = std::filesystem;
using namespace gpstest;
using delva::test::Pty;

namespace {

const std::string kGga = withChecksum("GPGGA,123519.00,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,");

struct Rig {
    CSerialCommHelper port;
    GpsShared shared;
    GpsReceiver rx{port, shared};
    int feed(const std::string& s) { return rx.Feed(s.data(), s.size()); }
    GpsState state() const { return shared.snapshot(); }
};

TEST(GpsReceiver, DecodesTheWorkedGgaExample)
{
    Rig r;
    EXPECT_EQ(r.feed(kGga + "\r\n"), GpsReceiver::Gga);
    const GpsState s = r.state();
    EXPECT_NEAR(s.latitude, 48.1173, 1e-12);
    EXPECT_NEAR(s.longitude, 11.0 + 31.0 / 60.0, 1e-12);
    EXPECT_DOUBLE_EQ(s.altitude, 545.4);
    EXPECT_FLOAT_EQ(s.hdop, 0.9f);
    EXPECT_EQ(s.fixQuality, 4);
    EXPECT_EQ(s.satellites, 8);
    EXPECT_EQ(s.gpsHour, 12);
    EXPECT_EQ(s.gpsMinute, 35);
    EXPECT_EQ(s.gpsSecond, 19);
    EXPECT_EQ(s.gpsMillisecond, 0);
    EXPECT_TRUE(r.shared.newPosition);
    EXPECT_EQ(r.rx.lastSentence(), kGga);

    Rig south;
    south.feed(withChecksum("GPGGA,123519.60,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,") + "\n");
    EXPECT_NEAR(south.state().latitude, -48.1173, 1e-12);
    EXPECT_NEAR(south.state().longitude, -(11.0 + 31.0 / 60.0), 1e-12);
    // Hundredths of a second survive: a single-precision time reads 19.593.
    EXPECT_EQ(south.state().gpsMillisecond, 600);
}

TEST(GpsReceiver, GgaChecksumRules)
{
    // Find a body whose checksum is below 0x10, to check the leading zero.
    std::string low;
    for (int i = 0; i < 27 * 100 && low.empty(); ++i) {
        const std::string letter = i / 100 < 26 ? std::string(1, char('A' + i / 100)) : "";
        const std::string s = withChecksum("GPGGA,000000.00,4807.038,N,01131.000,E,1,08,0.9," + std::to_string(i % 100) +
                                           ",M,,M,," + letter);
        if (s[s.size() - 2] == '0')
            low = s;
    }
    ASSERT_FALSE(low.empty());
    std::string lower = kGga;
    for (auto i = lower.find('*') + 1; i < lower.size(); ++i)
        lower[i] = char(std::tolower(lower[i]));
    const bool lowerDiffers = lower != kGga;
    struct Case {
        std::string sentence;
        bool pass;
    } cases[] = {
        {kGga, true},
        {low, true},
        {kGga.substr(0, kGga.size() - 1), false},            // one digit after '*'
        {kGga.substr(0, kGga.find('*')), false},             // no '*'
        {kGga.substr(0, kGga.size() - 2) + "00", false},     // wrong value
    };
    for (const auto& c : cases)
        EXPECT_EQ(nmea::ggaChecksumOk(c.sentence), c.pass) << c.sentence;
    if (lowerDiffers) {
        EXPECT_FALSE(nmea::ggaChecksumOk(lower));
    }
}

TEST(GpsReceiver, BadChecksumSetsFiftyAndKeepsThePosition)
{
    Rig r;
    r.feed(kGga + "\r\n");
    r.shared.newPosition = false;
    std::string bad = withChecksum("GPGGA,123520.00,1000.000,N,02000.000,E,4,08,0.9,10.0,M,46.9,M,,");
    bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';
    r.feed(bad + "\r\n");
    EXPECT_EQ(r.state().fixQuality, fixq::BadChecksum);
    EXPECT_NEAR(r.state().latitude, 48.1173, 1e-12);
    EXPECT_FALSE(r.shared.newPosition);
    EXPECT_FALSE(r.shared.isLegal(fixq::BadChecksum));

    // Quality 0 updates only the quality; quality 9 reads as 0.
    for (const char* q : {"0", "9", "x"}) {
        r.feed(withChecksum(std::string("GPGGA,123521.00,1000.000,N,02000.000,E,") + q + ",08,0.9,10.0,M,,M,,") + "\n");
        EXPECT_EQ(r.state().fixQuality, 0) << q;
        EXPECT_NEAR(r.state().latitude, 48.1173, 1e-12) << q;
        EXPECT_FALSE(r.shared.newPosition) << q;
    }
}

TEST(GpsReceiver, LinesSplitAcrossReadsAndLimits)
{
    Rig r;
    const std::string line = kGga + "\r\n";
    EXPECT_EQ(r.feed(line.substr(0, 20)), GpsReceiver::Nothing);
    EXPECT_EQ(r.state().fixQuality, 0);
    EXPECT_EQ(r.feed(line.substr(20)), GpsReceiver::Gga);
    EXPECT_EQ(r.state().fixQuality, 4);

    // A GGA line of 100 characters or more is ignored.
    Rig longLine;
    std::string body = "GPGGA,123519.00,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,";
    while (withChecksum(body).size() < 100)
        body += "0";
    ASSERT_EQ(withChecksum(body).size(), 100u);
    EXPECT_EQ(longLine.feed(withChecksum(body) + "\r\n"), GpsReceiver::Nothing);
    body.pop_back();
    EXPECT_EQ(longLine.feed(withChecksum(body) + "\r\n"), GpsReceiver::Gga);

    // An endless line is dropped up to its end; the next line is read.
    Rig endless;
    for (int i = 0; i < 100; ++i)
        endless.feed(std::string(1000, 'A') + (i == 50 ? "$GPGGA," : ""));
    EXPECT_LE(endless.rx.pending(), GpsReceiver::kMaxLine);
    EXPECT_EQ(endless.feed("tail of the long line\n" + kGga + "\n"), GpsReceiver::Gga);
}

TEST(GpsReceiver, EveryGgaAndRmcOfAReadIsProcessed)
{
    Rig r;
    const std::string rmc = withChecksum("GPRMC,123519.00,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W");
    std::vector<int> seen;
    r.rx.setRecordHook([&seen](const GpsReceiver::Record& rec) { seen.push_back(rec.code); });
    EXPECT_EQ(r.feed(kGga + "\r\n" + rmc + "\r\n"), GpsReceiver::Rmc);
    EXPECT_EQ(r.rx.lastSentence(), rmc);
    EXPECT_EQ(seen, (std::vector<int>{GpsReceiver::Gga, GpsReceiver::Rmc}));
    // The GGA before the RMC still gave its position.
    EXPECT_EQ(r.state().fixQuality, 4);
    EXPECT_NEAR(r.state().latitude, 48.1173, 1e-12);
}

TEST(GpsReceiver, GgaAndRmcFromAnyTalker)
{
    for (const char* talker : {"GN", "GL", "GA", "GB", "GP"}) {
        Rig r;
        r.feed(withChecksum(std::string(talker) + "GGA,101010.00,5000.000,N,00800.000,E,5,12,0.7,100.0,M,,M,,") + "\r\n");
        EXPECT_EQ(r.state().fixQuality, 5) << talker;
        EXPECT_NEAR(r.state().latitude, 50.0, 1e-12) << talker;
        r.feed(withChecksum(std::string(talker) + "RMC,101010.00,A,5000.000,N,00800.000,E,1.5,90.0,160326,,") + "\r\n");
        EXPECT_EQ(r.shared.rmc.year, 2026) << talker;
    }
    // Other sentence types are not position sentences.
    Rig other;
    EXPECT_EQ(other.feed(withChecksum("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") + "\r\n" +
                         withChecksum("PGRMGGA,1,2,3,4,5,6,7,8,9") + "\r\n"),
              GpsReceiver::Nothing);
}

TEST(GpsReceiver, RmcDecoding)
{
    RmcRecord rec;
    ASSERT_TRUE(nmea::decodeRmc(withChecksum("GPRMC,123519.45,A,4807.0385,N,01131.5000,W,022.4,084.4,230394,003.1,W"), rec));
    EXPECT_EQ(rec.hour, 12);
    EXPECT_EQ(rec.minute, 35);
    EXPECT_EQ(rec.second, 19);
    EXPECT_EQ(rec.hundredths, 45);
    EXPECT_EQ(rec.status, 1);
    EXPECT_EQ(rec.latitude.degrees, 48);
    EXPECT_EQ(rec.latitude.minutes, 7);
    EXPECT_EQ(rec.latitude.seconds, 2);  // 0.0385 min = 2.31 s
    EXPECT_EQ(rec.latitude.hundredths, 31);
    EXPECT_NEAR(rec.latitude.signedDegrees, 48 + 7.0385 / 60, 1e-12);
    EXPECT_NEAR(rec.longitude.signedDegrees, -(11 + 31.5 / 60), 1e-12);
    EXPECT_EQ(rec.longitude.hemisphere, 2);
    EXPECT_EQ(rec.longitude.valid, 1);
    EXPECT_DOUBLE_EQ(rec.speed, 22.4);
    EXPECT_EQ(rec.speedPresent, 1);
    EXPECT_DOUBLE_EQ(rec.course, 84.4);
    EXPECT_EQ(rec.year, 1994);
    EXPECT_EQ(rec.month, 3);
    EXPECT_EQ(rec.day, 23);

    ASSERT_TRUE(nmea::decodeRmc(withChecksum("GNRMC,1235,V,,,,,,,230324,,,N"), rec));
    EXPECT_EQ(rec.year, 2024);
    EXPECT_EQ(rec.hour, -1);
    EXPECT_EQ(rec.status, 2);
    EXPECT_EQ(rec.speedPresent, 0);
    EXPECT_EQ(rec.latitude.valid, 0);
    EXPECT_EQ(rec.latitude.signedDegrees, 0.0);

    // Lower-case checksum digits pass here (not in the GGA check).
    std::string lc = withChecksum("GPRMC,000000.00,A,1000.000,N,01000.000,E,,,010100,,");
    for (auto i = lc.find('*'); i < lc.size(); ++i)
        lc[i] = char(std::tolower(lc[i]));
    EXPECT_TRUE(nmea::decodeRmc(lc, rec));
    EXPECT_EQ(rec.coursePresent, 0);

    // Failing sentences leave the record unchanged.
    const RmcRecord before = rec;
    std::string bad = withChecksum("GPRMC,111111.00,A,1000.000,N,01000.000,E,,,020202,,");
    bad.back() = bad.back() == '1' ? '2' : '1';
    for (const std::string& s : {bad, withChecksum("GPRMC,111111.00,A,1000.000,N,01000.000,E,,"),
                                 std::string("$GPRMC,111111.00,A,1000.000,N,01000.000,E,,,020202,,")}) {
        EXPECT_FALSE(nmea::decodeRmc(s, rec)) << s;
        EXPECT_EQ(rec.year, before.year);
        EXPECT_EQ(rec.hour, before.hour);
    }
}

TEST(GpsReceiver, TsipPackets)
{
    Rig r;
    r.rx.setProtocol(GpsReceiver::Tsip);
    const double lat = 0.5, lon = -1.2;
    // 200000.5 s of the week is 07:33:20.500 (2 days + 7:33:20.5).
    EXPECT_EQ(r.feed(packet4A(float(lat), float(lon), 123.5f, 200000.5f)), GpsReceiver::TsipPosition);
    const auto t = r.rx.tsip();
    EXPECT_NEAR(t.latitude, double(float(lat)) * 57.295779513082195, 1e-9);
    EXPECT_NEAR(t.longitude, double(float(lon)) * 57.295779513082195, 1e-9);
    EXPECT_EQ(t.altitude, 123.5);
    GpsState s = r.state();
    EXPECT_EQ(s.gpsHour, 7);
    EXPECT_EQ(s.gpsMinute, 33);
    EXPECT_EQ(s.gpsSecond, 20);
    EXPECT_EQ(s.gpsMillisecond, 500);
    EXPECT_NEAR(s.latitude, t.latitude, 1e-12);
    EXPECT_EQ(s.fixQuality, fixq::Gps);
    EXPECT_TRUE(r.shared.newPosition);

    // A value whose bytes contain 0x10 is sent with the DLE doubled and reads the same.
    float withDle = 0;
    for (std::uint32_t u = 0x3f100000; withDle == 0; ++u) {
        const float f = std::bit_cast<float>(u);
        if (beFloat(f).find('\x10') != std::string::npos)
            withDle = f;
    }
    const std::string frame = packet4A(withDle, withDle, withDle, 1000.0f);
    ASSERT_NE(frame.find("\x10\x10"), std::string::npos);
    Rig r2;
    r2.rx.setProtocol(GpsReceiver::Tsip);
    // Split right inside the doubled DLE: the tail waits for the rest.
    const auto cut = frame.find("\x10\x10") + 1;
    EXPECT_EQ(r2.feed(frame.substr(0, cut)), GpsReceiver::Nothing);
    EXPECT_EQ(r2.feed(frame.substr(cut)), GpsReceiver::TsipPosition);
    EXPECT_EQ(r2.rx.tsip().altitude, double(withDle));
    EXPECT_NEAR(r2.rx.tsip().latitude, double(withDle) * 57.295779513082195, 1e-9);

    // 0x6D HDOP at offset 5; 0x5A appends a satellite; 0x5C updates its angles.
    EXPECT_EQ(r.feed(tsipFrame(0x6D, std::string("\x44") + beFloat(3.8f) + beFloat(2.25f) + beFloat(3.0f) + beFloat(2.0f))),
              GpsReceiver::TsipSelection);
    EXPECT_FLOAT_EQ(r.rx.tsip().hdop, 2.25f);
    EXPECT_FLOAT_EQ(r.state().hdop, 2.25f);
    const std::string raw = std::string("\x16") + beFloat(1.0f) + beFloat(42.5f) + beFloat(0) + beFloat(0) +
                            std::string(8, '\0');
    EXPECT_EQ(r.feed(tsipFrame(0x5A, raw)), GpsReceiver::TsipRaw);
    const auto track = [](float el, float az) {
        return std::string("\x16\x01\x01\x01") + beFloat(40.0f) + beFloat(0) + beFloat(el) + beFloat(az) +
               std::string(4, '\0');
    };
    EXPECT_EQ(r.feed(tsipFrame(0x5C, track(0.5f, 1.0f))), GpsReceiver::Nothing);
    auto sats = r.rx.satellites();
    ASSERT_EQ(sats.size(), 1u);
    EXPECT_EQ(sats[0].prn, 0x16);
    EXPECT_FLOAT_EQ(sats[0].signalLevel, 42.5f);
    EXPECT_NEAR(sats[0].elevation, 0.5 * 57.295779513082195, 1e-4);
    // An elevation of 7 radians is not an angle: the entry keeps its value.
    r.feed(tsipFrame(0x5C, track(7.0f, 2.0f)));
    sats = r.rx.satellites();
    EXPECT_NEAR(sats[0].elevation, 0.5 * 57.295779513082195, 1e-4);
    EXPECT_NEAR(sats[0].azimuth, 2.0 * 57.295779513082195, 1e-4);
    // Unknown PRN in 0x5C: nothing added.
    r.feed(tsipFrame(0x5C, std::string("\x17") + track(0.1f, 0.1f).substr(1)));
    EXPECT_EQ(r.rx.satellites().size(), 1u);

    // 0x84: double-precision position.
    EXPECT_EQ(r.feed(tsipFrame(0x84, beDouble(0.36) + beDouble(-1.5) + beDouble(12.892) + beDouble(0) + beFloat(446988.0f))),
              GpsReceiver::TsipPosition);
    EXPECT_NEAR(r.state().latitude, 0.36 * 57.295779513082195, 1e-12);
    EXPECT_DOUBLE_EQ(r.state().altitude, 12.892);
}

TEST(GpsReceiver, HostileTsipAndNmeaInputLeavesAClearState)
{
    std::mt19937 rng(12345);
    for (int protocol : {GpsReceiver::Tsip, GpsReceiver::Nmea}) {
        Rig r;
        r.rx.setProtocol(protocol);
        std::string noise;
        for (int i = 0; i < 200000; ++i)
            noise += char(rng() % 7 == 0 ? 0x10 : rng() % 256);
        for (std::size_t at = 0; at < noise.size(); at += 7919)
            r.feed(noise.substr(at, 7919));
        EXPECT_LT(r.rx.pending(), 1024u);
        // Truncated, wrongly stuffed and overlong packets, then a good one.
        std::string junk = "\x10\x4A\x01\x02";                       // cut off by a new packet
        junk += "\x10\x4A" + std::string(300, 'x') + "\x10\x03";      // longer than a packet
        junk += "\x10\x4A\x10\x05\x10\x03";                           // DLE followed by a data byte
        junk += "\x10\x4A\x00\x00\x10\x03";                           // too short for its fields
        r.feed(junk);
        const std::string good = protocol == GpsReceiver::Tsip ? packet4A(0.1f, 0.2f, 3.0f, 10.0f) : "\r\n" + kGga + "\r\n";
        EXPECT_EQ(r.feed(good), protocol == GpsReceiver::Tsip ? GpsReceiver::TsipPosition : GpsReceiver::Gga);
        // A read far larger than the receive buffer is parsed, not dropped.
        std::string many;
        for (int i = 0; i < 400; ++i)
            many += protocol == GpsReceiver::Tsip ? packet4A(0.1f, 0.2f, float(i), 10.0f) : kGga + "\r\n";
        int count = 0;
        r.rx.setRecordHook([&count](const GpsReceiver::Record&) { ++count; });
        r.feed(many);
        EXPECT_EQ(count, 400);
        if (protocol == GpsReceiver::Tsip) {
            EXPECT_EQ(r.rx.tsip().altitude, 399.0);
        }
    }
}

// The receiver's thread on a pseudo-terminal: positions arrive, the status
// message is posted, a running measurement gets its trace-0 records, and a
// vanished port ends in a clean close.
TEST(GpsReceiver, ReadsAPseudoTerminalInItsThread)
{
    delva::test::TempDir dir;
    auto pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    Rig r;
    QueuedPoster poster;
    ProfilePositions positions;
    ASSERT_EQ(positions.CreatePositionFile((dir / "P").string()), 0);
    r.rx.setMainPoster(&poster);
    r.rx.setPositionLog(&positions);
    SerialOpenParams p;
    p.port = pty->slave();
    ASSERT_TRUE(r.rx.Open(true, &p)) << r.port.lastError();
    ASSERT_TRUE(pty->send(kGga.substr(0, 30)));
    ASSERT_TRUE(pty->send(kGga.substr(30) + "\r\n"));
    for (int i = 0; i < 100 && r.state().fixQuality != 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(r.state().fixQuality, 4);
    ThreadMessage m;
    bool status = false;
    for (int i = 0; i < 50 && !status; ++i)
        while (poster.take(m, 20))
            status = status || (m.id == gpsmsg::Status && m.wParam == 4);
    EXPECT_TRUE(status);

    pty.reset(); // the receiver is unplugged
    for (int i = 0; i < 100 && !r.port.portLost(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(r.port.portLost());
    r.rx.Open(false);
    EXPECT_FALSE(r.rx.running());
    positions.ClosePositionFiles();
    // The fix went into the position file as a trace-0 record.
    EXPECT_EQ(fs::file_size(dir / "P.cpss"), std::uintmax_t(ProfilePositions::kFileHeaderBytes + ProfilePositions::kRecordBytes));
}

} // namespace

namespace {

// A receiver's status messages as the window's pane sees them.
struct PaneFeed {
    QueuedPoster poster;
    int statusPosts = 0;
    std::vector<int> portPosts;
    void drain(PositionPaneLogic* pane = nullptr)
    {
        ThreadMessage m;
        while (poster.take(m)) {
            if (m.id == gpsmsg::Status) {
                ++statusPosts;
                if (pane)
                    pane->gpsStatusMessage(int(m.wParam));
            } else if (m.id == gpsmsg::Port) {
                portPosts.push_back(int(m.wParam));
                if (pane)
                    pane->gpsPortMessage(m.wParam != 0);
            }
        }
    }
};

bool waitUntil(const std::function<bool()>& cond, int ms = 5000)
{
    for (int i = 0; i < ms / 10 && !cond(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return cond();
}

} // namespace

// Silence must stay silent: a read that recognised nothing posts nothing, or
// the pane's silence count never runs out.
TEST(GpsReceiver, StatusIsPostedOnlyForWhatWasRecognised)
{
    Rig r;
    PaneFeed feed;
    r.rx.setMainPoster(&feed.poster);
    for (const std::string& nothing : {std::string(), std::string("garbage\r\n"), std::string("$GPGSV,1,1,00*79\r\n"),
                                       std::string("$GPGGA,12")})
        r.feed(nothing);
    feed.drain();
    EXPECT_EQ(feed.statusPosts, 0);
    r.feed("3519.00,4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,*47\r\n");
    feed.drain();
    EXPECT_EQ(feed.statusPosts, 1);
}

// A GGA position no receiver can send is a bad sentence: quality 50, the
// position stays.
TEST(GpsReceiver, ImpossibleGgaPositionsAreBadSentences)
{
    const struct {
        const char* lat;
        const char* lon;
        bool good;
    } cases[] = {
        {"4807.038,N", "01131.000,E", true},  {"9000.000,S", "18000.000,W", true},
        {"4807.038,N", "19000.000,W", false}, {"4807.038,N", "18000.001,E", false},
        {"9100.000,N", "01131.000,E", false}, {"4875.000,N", "01131.000,E", false},
        {"-4807.038,N", "01131.000,E", false},
    };
    for (const auto& c : cases) {
        Rig r;
        r.feed(kGga + "\r\n");
        const std::string s = withChecksum(std::string("GPGGA,123520.00,") + c.lat + "," + c.lon +
                                           ",1,08,0.9,545.4,M,46.9,M,,");
        r.shared.legalFix[1] = 1;
        r.feed(s + "\r\n");
        const GpsState st = r.state();
        if (c.good) {
            EXPECT_EQ(st.fixQuality, 1) << s;
        } else {
            EXPECT_EQ(st.fixQuality, fixq::BadChecksum) << s;
            EXPECT_NEAR(st.latitude, 48.1173, 1e-9) << s;
        }
    }
}

// TSIP has no fix-quality field: the receiver's own status decides. A
// healthy receiver's fix is a GPS fix (a DGPS fix with corrections on), one
// that reports no usable satellites gives no fresh position, and a timing
// packet whose decoding status is not 0 carries only the stored position.
TEST(GpsReceiver, TsipFixStatesBecomeQualities)
{
    const auto health = [](unsigned char code) { return tsipFrame(0x46, std::string(1, char(code)) + '\0'); };
    const auto dgps = [](unsigned char mode) { return tsipFrame(0x82, std::string(1, char(mode))); };
    const auto timing = [](unsigned char decoding, double latRad) {
        std::string d(60, '\0');
        d[0] = char(0xAC);
        d[1] = 7; // overdetermined clock
        d[12] = char(decoding);
        d.replace(36, 8, beDouble(latRad));
        d.replace(44, 8, beDouble(0.2));
        d.replace(52, 8, beDouble(300.0));
        return tsipFrame(0x8F, d);
    };
    const std::string fix = packet4A(0.9f, 0.2f, 100.0f, 1000.0f);
    const struct Case {
        const char* what;
        std::string bytes;
        int quality;
        bool fresh;
    } cases[] = {
        {"plain fix", fix, fixq::Gps, true},
        {"fix with corrections", dgps(3) + fix, fixq::Dgps, true},
        {"corrections off again", dgps(3) + dgps(2) + fix, fixq::Gps, true},
        {"no usable satellites", health(0x08) + fix, fixq::NoFix, false},
        {"healthy again", health(0x08) + health(0x00) + fix, fixq::Gps, true},
        {"timing, fixing", timing(0, 0.5), fixq::Gps, true},
        {"timing, no satellites", timing(0x08, 0.5), fixq::NoFix, false},
    };
    for (const auto& c : cases) {
        Rig r;
        r.rx.setProtocol(GpsReceiver::Tsip);
        r.feed(c.bytes);
        const GpsState s = r.state();
        EXPECT_EQ(s.fixQuality, c.quality) << c.what;
        EXPECT_EQ(r.shared.newPosition, c.fresh) << c.what;
        if (!c.fresh) {
            EXPECT_EQ(s.latitude, 0.0) << c.what << ": a stored position is no fix";
        }
    }
    // With the TSIP defaults a TSIP fix is legal without touching the dialog;
    // the NMEA defaults stay RTK only, and the operator's choice is kept.
    GpsShared g;
    g.protocolDefaults(true);
    EXPECT_TRUE(g.isLegal(fixq::Gps));
    EXPECT_TRUE(g.isLegal(fixq::Dgps));
    EXPECT_FALSE(g.isLegal(fixq::Rtk));
    g.protocolDefaults(false);
    EXPECT_FALSE(g.isLegal(fixq::Gps));
    EXPECT_TRUE(g.isLegal(fixq::Rtk));
    FixModesLogic chosen;
    chosen.boxes[4] = true; // float RTK only
    chosen.store(g);
    g.protocolDefaults(true);
    EXPECT_FALSE(g.isLegal(fixq::Gps));
    EXPECT_TRUE(g.isLegal(fixq::FloatRtk));
}

// A GPS unplugged in the middle of a profile: the pane turns to no data
// within the silence limit, no trace gets the old position, and the same
// device path coming back is opened again and gives positions.
TEST(GpsReceiver, UnpluggedMidProfileGoesSilentAndComesBack)
{
    delva::test::TempDir dir;
    const fs::path device = dir / "ttyGPS"; // what udev would recreate at the same place
    auto pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    fs::create_symlink(pty->slave(), device);

    PositioningSystem sys;
    PaneFeed feed;
    sys.receiver().setMainPoster(&feed.poster);
    sys.receiver().reopenMs = 100;
    sys.receiver().byIdDir = (dir / "by-id").string();
    sys.gps().setCentre({48.1, 11.5, 500});
    ProfilePositions positions;
    sys.gpsSource().setPositionWriter(&positions);
    PositioningSettings s;
    s.gpsOnOff = 1;
    s.gps.device = device.string();
    ASSERT_TRUE(sys.ApplyPositioning(s)) << sys.port().lastError();
    GpsPositionSource& src = sys.gpsSource();
    ASSERT_EQ(positions.CreatePositionFile((dir / "P").string()), 0);
    src.openOutput((dir / "P").string());

    PositionPaneLogic pane;
    PositionPaneLogic::Inputs in;
    in.gps = true;
    in.legal = [&sys](int q) { return sys.gps().isLegal(q); };
    in.markGpsNoData = [&sys] { sys.gps().setFixQuality(PositionPaneLogic::kNoDataFix); };

    const auto sendFix = [&](Pty& p, const char* time) {
        ASSERT_TRUE(p.send(withChecksum(std::string("GPGGA,") + time +
                                        ",4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,,") + "\r\n"));
    };
    sendFix(*pty, "120000.00");
    ASSERT_TRUE(waitUntil([&] { return sys.gps().snapshot().gpsSecond == 0 && sys.gps().snapshot().fixQuality == 4; }));
    EXPECT_EQ(src.requestPosition(1, true), -1.0);
    // One more fix, then the cable is pulled before any trace takes it.
    sendFix(*pty, "120001.00");
    ASSERT_TRUE(waitUntil([&] { return sys.gps().snapshot().gpsSecond == 1; }));
    feed.drain(&pane);
    pane.tick(in);
    EXPECT_EQ(pane.status(), 4);
    pty.reset();
    fs::remove(device);
    ASSERT_TRUE(waitUntil([&] { return !sys.receiver().portOpen(); }));

    // The pane ticks every 300 ms; within eleven ticks it shows no data on red.
    for (int i = 0; i < 11; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        feed.drain(&pane);
        pane.tick(in);
    }
    EXPECT_EQ(pane.status(), PositionPaneLogic::kNoDataFix);
    EXPECT_TRUE(pane.alarm());
    EXPECT_TRUE(pane.portLost());
    EXPECT_EQ(pane.paint(true, false, true).value, "NO PORT");
    EXPECT_EQ(feed.portPosts, std::vector<int>{0});
    // No trace, point or start gets the position from before the silence.
    EXPECT_EQ(src.requestPosition(2, true), -2.0);
    EXPECT_EQ(sys.gpsData().Write(3, true, true), -2.0f) << "not even forced";
    KGPSData::Local local;
    EXPECT_FALSE(sys.gpsData().GetLocal(local));
    EXPECT_EQ(src.reasonText(true).rfind("The GPS port is not open: CSerialCommHelper : the port " + device.string() +
                                         " went away", 0),
              0u)
        << src.reasonText(true);

    // Plugged in again: the port reopens by itself and positions resume.
    Pty again;
    ASSERT_TRUE(again.ok());
    fs::create_symlink(again.slave(), device);
    ASSERT_TRUE(waitUntil([&] { return sys.receiver().portOpen(); }));
    sendFix(again, "120010.00");
    ASSERT_TRUE(waitUntil([&] { return sys.gps().snapshot().gpsSecond == 10; }));
    feed.drain(&pane);
    pane.tick(in);
    EXPECT_EQ(feed.portPosts, (std::vector<int>{0, 1}));
    EXPECT_EQ(pane.status(), 4);
    EXPECT_FALSE(pane.alarm());
    EXPECT_GE(src.requestPosition(4, true), 0.0);
    EXPECT_EQ(src.reasonText(true), "");
    src.closeOutput(false);
    positions.ClosePositionFiles();
    sys.ApplyPositioning({});
}

// An adapter that comes back under another ttyUSB number is found through
// the /dev/serial/by-id name it had.
TEST(GpsReceiver, AReplugIsFoundByItsStableName)
{
    delva::test::TempDir dir;
    const fs::path byId = dir / "by-id";
    fs::create_directories(byId);
    const fs::path link = byId / "usb-Maker_GNSS_123-if00-port0";
    auto pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    fs::create_symlink(pty->slave(), link);
    EXPECT_EQ(StableSerialName(pty->slave(), byId.string()), link.string());
    EXPECT_EQ(StableSerialName(link.string(), byId.string()), "") << "already stable";

    Rig r;
    r.rx.reopenMs = 100;
    r.rx.byIdDir = byId.string();
    PaneFeed feed;
    r.rx.setMainPoster(&feed.poster);
    SerialOpenParams p;
    p.port = pty->slave(); // chosen as the plain device
    ASSERT_TRUE(r.rx.Open(true, &p));
    pty.reset();
    fs::remove(link);
    ASSERT_TRUE(waitUntil([&] { return !r.rx.portOpen(); }));
    Pty again;
    ASSERT_TRUE(again.ok());
    fs::create_symlink(again.slave(), link);
    ASSERT_TRUE(waitUntil([&] { return r.rx.portOpen(); }));
    EXPECT_EQ(r.rx.portPath(), link.string());
    ASSERT_TRUE(again.send(kGga + "\r\n"));
    EXPECT_TRUE(waitUntil([&] { return r.state().fixQuality == 4; }));
    r.rx.Open(false);
}
