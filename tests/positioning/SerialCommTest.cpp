/*
 * Checks the serial port helper, the port list and the settings conversion against a
 * pseudo-terminal whose slave path stands in for the device. A port goes through Init, Start, Stop
 * and UnInit, and state() moves from NotInitialised to Initialised to Started and back. Reads and
 * writes only work while Started. A failed Init reports its text with the system error through the
 * error handler. The last tests turn stored list indices and device paths into the values the port
 * is opened with.
 */
#include "AppSettings.h"
#include "CSerialCommHelper.h"
#include "MemorySettingsStore.h"
#include "Pty.h"
#include "SerialPorts.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using delva::test::Pty;
using delva::test::TempDir;

namespace {

using H = CSerialCommHelper;

// Reads until `want` bytes arrived (or the data event stops coming).
std::string readUntil(H& port, std::size_t want)
{
    std::string got;
    // At most 50 rounds of up to 100 ms each, so a missing byte ends the loop after about five
    // seconds instead of hanging; ReadAvailable appends to got on each round.
    for (int i = 0; i < 50 && got.size() < want; ++i) {
        port.WaitForData(100);
        EXPECT_EQ(port.ReadAvailable(got), H::S_OK);
    }
    return got;
}

TEST(SerialCommHelper, ReceivesWhatTheDeviceSendsAndWrites)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    H port;
    ASSERT_EQ(port.Init(pty.slave(), 4800, H::ParityNone, H::OneStopBit, 8), H::S_OK) << port.lastError();
    EXPECT_EQ(port.state(), H::Initialised);
    port.Start();
    EXPECT_EQ(port.state(), H::Started);

    // Binary bytes pass unchanged: CR, LF, NUL, DLE, XON/XOFF, 0xFF.
    const std::string bytes("$GPGGA\r\n\0\x10\x10\x03\x11\x13\xff", 14);
    // The explicit length 14 in the string above keeps the embedded NUL and the bytes after it,
    // which a plain C-string constructor would cut off.
    ASSERT_TRUE(pty.send(bytes));
    EXPECT_EQ(readUntil(port, bytes.size()), bytes);

    // A second reading without new bytes adds nothing and succeeds.
    std::string again = "keep";
    // Seeding the string with "keep" shows that ReadAvailable appends to its argument rather than
    // replacing it.
    EXPECT_EQ(port.ReadAvailable(again), H::S_OK);
    EXPECT_EQ(again, "keep");
    EXPECT_FALSE(port.WaitForData(50));

    // The command goes out through the port and is read back on the master side, where receive
    // waits up to its 3000 ms default for all 13 bytes.
    const std::string cmd = "*/PA 1,1,,\r\n";
    EXPECT_EQ(port.Write(cmd.data(), cmd.size()), H::S_OK);
    EXPECT_EQ(pty.receive(cmd.size()), cmd);

    port.Stop();
    port.UnInit();
    EXPECT_EQ(port.state(), H::NotInitialised);
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialCommHelper, ReadAndWriteNeedTheStartedState)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    H port;
    // Initialised but never started, so both calls below return E_FAIL and the string is left
    // untouched.
    ASSERT_EQ(port.Init(pty.slave(), 9600, H::ParityEven, H::TwoStopBits, 7), H::S_OK) << port.lastError();
    std::string s = "unchanged";
    EXPECT_EQ(port.ReadAvailable(s), H::E_FAIL);
    EXPECT_EQ(s, "unchanged");
    EXPECT_EQ(port.Write("x", 1), H::E_FAIL);

    // Bytes that arrive while stopped are thrown away.
    port.Start();
    port.Stop();
    ASSERT_TRUE(pty.send("discarded"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the reader see them
    // Only "kept" may come back; exactly four bytes proves that "discarded" was dropped and not
    // queued.
    port.Start();
    ASSERT_TRUE(pty.send("kept"));
    EXPECT_EQ(readUntil(port, 4), "kept");
}

TEST(SerialCommHelper, StaleBytesGoAtInitAndNothingIsLostBeforeTheFirstStart)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Hold the device side open so bytes can wait in the driver before Init.
    const int held = ::open(pty.slave().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(pty.send("stale"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // into the driver's queue
    H port;
    // Init drops the five stale bytes, but "early", sent after Init and before the first Start,
    // must survive: 5 + 4 gives the 9 bytes "earlylate".
    ASSERT_EQ(port.Init(pty.slave(), 4800, 0, 0, 8), H::S_OK);
    ASSERT_TRUE(pty.send("early"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // before the first Start
    port.Start();
    ASSERT_TRUE(pty.send("late"));
    EXPECT_EQ(readUntil(port, 9), "earlylate");
    ::close(held);
}

TEST(SerialCommHelper, InitFailuresCarryTheSystemErrorNumber)
{
    struct Case {
        const char* what;
        std::string port;
        int baud, parity, stop, bits;
        std::string message;
        int errorNumber;
    };
    TempDir dir;
    const fs::path plain = dir / "not-a-tty";
    std::ofstream(plain) << "x";
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // Each case pairs a failing input with the errno the message must carry: a missing path fails
    // the open, a regular file fails the state query, and four data bits or parity 7 fail setting
    // the state.
    const Case cases[] = {
        {"missing device", (dir / "COM3").string(), 4800, 0, 0, 8,
         "CSerialCommHelper : Failed to open COM Port Reason: 2", ENOENT},
        {"plain file", plain.string(), 4800, 0, 0, 8, "CSerialCommHelper : Failed to Get Comm State Reason: 25", ENOTTY},
        {"four data bits", pty.slave(), 4800, 0, 0, 4, "CSerialCommHelper : Failed to Set Comm State Reason: 22", EINVAL},
        {"unknown parity", pty.slave(), 4800, 7, 0, 8, "CSerialCommHelper : Failed to Set Comm State Reason: 22", EINVAL},
    };
    for (const auto& c : cases) {
        H port;
        std::string shown;
        // The handler stores the last message so the exact text can be compared.
        port.setErrorHandler([&shown](const std::string& t) { shown = t; });
        EXPECT_EQ(port.Init(c.port, c.baud, c.parity, c.stop, c.bits), H::E_FAIL) << c.what;
        // The design's text with the number, then the port and the system's words for it.
        EXPECT_EQ(shown, c.message + " (" + c.port + ": " + std::strerror(c.errorNumber) + ")") << c.what;
        EXPECT_EQ(port.state(), H::NotInitialised) << c.what;
        // The users go on after a failed Init: nothing may wait or crash.
        port.Start();
        std::string s;
        // After a failed Init a read still succeeds and yields nothing, while a write fails.
        EXPECT_EQ(port.ReadAvailable(s), H::S_OK) << c.what;
        EXPECT_TRUE(s.empty());
        EXPECT_EQ(port.Write("x", 1), H::E_FAIL) << c.what;
        EXPECT_FALSE(port.WaitForData(10));
        port.UnInit();
    }
}

TEST(SerialCommHelper, RatesWithoutATermiosConstantAreSet)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    for (int baud : {14400, 56000, 128000, 256000}) {
        // A fresh port for each rate, so a failure names the rate together with lastError.
        H port;
        EXPECT_EQ(port.Init(pty.slave(), baud, H::ParityNone, H::OneStopBit, 8), H::S_OK)
            << baud << ": " << port.lastError();
    }
}

TEST(SerialCommHelper, APortThatDisappearsLeavesAClearState)
{
    auto pty = std::make_unique<Pty>();
    ASSERT_TRUE(pty->ok());
    H port;
    std::string shown;
    port.setErrorHandler([&shown](const std::string& t) { shown = t; });
    ASSERT_EQ(port.Init(pty->slave(), 4800, 0, 0, 8), H::S_OK);
    port.Start();
    ASSERT_TRUE(pty->send("$GP"));
    EXPECT_EQ(readUntil(port, 3), "$GP");
    pty.reset(); // the adapter is pulled
    // Polls up to 100 times 20 ms, about two seconds, for the helper to notice the closed master.
    for (int i = 0; i < 100 && !port.portLost(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(port.portLost());
    EXPECT_FALSE(port.WaitForData(20));
    std::string s;
    EXPECT_EQ(port.ReadAvailable(s), H::S_OK);
    // A lost port reads as empty but refuses writes.
    EXPECT_EQ(port.Write("x", 1), H::E_FAIL);
    port.Stop();
    port.UnInit(); // must return: the reader thread is not stuck on the dead descriptor
    EXPECT_EQ(port.state(), H::NotInitialised);
}

TEST(SerialPorts, ListsAdaptersInNaturalOrderThenStableNames)
{
    TempDir dev;
    // Plain files in a temporary folder stand in for device nodes; tty0 and ttySX are expected to
    // be left out of the list.
    for (const char* n : {"ttyS10", "ttyS2", "ttyUSB0", "ttyACM1", "tty0", "ttySX", "ttyUSB11", "ttyUSB2"})
        std::ofstream(dev / n) << "";
    fs::create_directories(dev / "serial" / "by-id");
    fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Maker_GNSS-if00");
    const auto ports = ListSerialPorts(dev.path().string());
    std::vector<std::string> labels;
    for (const auto& p : ports)
        labels.push_back(p.label);
    // Natural order puts ttyUSB2 before ttyUSB11 and ttyS2 before ttyS10; ACM comes before USB
    // before S, and the by-id link comes last, labelled with its target's name.
    const std::vector<std::string> want = {"ttyACM1", "ttyUSB0", "ttyUSB2", "ttyUSB11", "ttyS2", "ttyS10",
                                           "usb-Maker_GNSS-if00 (ttyUSB0)"};
    EXPECT_EQ(labels, want);
    EXPECT_EQ(ports.back().device, (dev / "serial" / "by-id" / "usb-Maker_GNSS-if00").string());

    // The stored path wins over the index; an index past the list names a COM port.
    EXPECT_EQ(ResolveSerialPort(1, "/dev/pts/7", ports), "/dev/pts/7");
    EXPECT_EQ(ResolveSerialPort(1, "", ports), (dev / "ttyUSB0").string());
    // Index 19 is past the list, so the name is built from the index plus one: COM20.
    EXPECT_EQ(ResolveSerialPort(19, "", ports), "COM20");
}

TEST(SerialPorts, StoredIndicesBecomePortValues)
{
    SerialSettings s;
    s.port = 0;
    s.baudrate = 5;
    s.parity = 2;
    s.bits = 4;
    s.stopBit = 0;
    s.device = "/dev/ttyUSB3";
    // Index 5 gives 4800 baud and bits index 4 gives 8, and parity index 2 is the N in the E M N O
    // S list below, so it maps to ParityNone.
    auto p = SerialParamsFrom(s, 5, {});
    EXPECT_EQ(p.port, "/dev/ttyUSB3");
    EXPECT_EQ(p.baud, 4800);
    EXPECT_EQ(p.parity, H::ParityNone);
    EXPECT_EQ(p.dataBits, 8);
    EXPECT_EQ(p.stopBits, H::OneStopBit);
    // E M N O S in the list, even mark none odd space at the port.
    const int codes[] = {H::ParityEven, H::ParityMark, H::ParityNone, H::ParityOdd, H::ParitySpace};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(serialtables::parityCode(i), codes[i]);
    // Index 14 is the last rate, 256000; the 9600 for 15 and the 4800 for -1 are what the tests
    // expect for indices outside the table, and 4800 matches index 5 above.
    EXPECT_EQ(serialtables::baudRate(14, 6), 256000);
    EXPECT_EQ(serialtables::baudRate(15, 6), 9600);
    EXPECT_EQ(serialtables::baudRate(-1, 5), 4800);
    // Stop-bit index 1 gives one and a half stop bits.
    EXPECT_EQ(serialtables::stopBitsCode(1), H::OneAndHalfStopBits);
}

TEST(SerialPorts, TheDevicePathIsStoredBesideTheIndex)
{
    MemorySettingsStore store;
    PositioningSettings a;
    a.gps.port = 3;
    a.gps.device = "/dev/serial/by-id/usb-Maker_GNSS-if00";
    a.ts.device = "/dev/pts/4";
    // save writes the device path under "Comm. Device" beside the port index, and read restores
    // both, so a stored path survives changes to the list order.
    a.save(store);
    PositioningSettings b;
    b.read(store);
    EXPECT_EQ(b.gps.port, 3);
    EXPECT_EQ(b.gps.device, a.gps.device);
    EXPECT_EQ(b.ts.device, "/dev/pts/4");
    EXPECT_EQ(store.getString("GPS Set", "Comm. Device", "?"), a.gps.device);
}

} // namespace
