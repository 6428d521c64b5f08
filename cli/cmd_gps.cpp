// delva gps: reads a GPS receiver through the program's own reader and prints
// one line per record, `key=value` separated by blanks:
//   gga quality=<q> lat=<deg> lon=<deg> alt=<m> hdop=<v> time=<hh:mm:ss.sss>
//   gga quality=50                      (the checksum failed)
//   rmc status=<A|V|-> lat=<deg> lon=<deg> speed=<knots|-> course=<deg|-> date=<yyyy-mm-dd|->
//   tsip lat=<deg> lon=<deg> alt=<m> time=<seconds of week>
#include "CliCommand.h"

#include "CSerialCommHelper.h"
#include "GpsReceiver.h"
#include "GpsState.h"
#include "NmeaSentence.h"
#include "NumberText.h"
#include "SerialPorts.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Parses the options in runGps, opens the serial port through a GpsReceiver that shares a
// GpsShared with this command, and prints records from a hook the receiver calls during
// ReadAndParse. The hook takes the fix quality and the last RMC record from the shared state under
// its lock, so line() formats from that copy and not from the record alone. The read loop ends on
// the record count, the time limit, a lost port, or SIGINT or SIGTERM. Those handlers only store
// the signal number, so the signals are reset and the port is closed on every one of those
// endings.
const char* const kUsage = "delva gps --port PATH [--baud N] [--protocol nmea|tsip] [--count N | --seconds S]";

// Zero means no signal has arrived. The handler only stores the number, and the loop ends after
// the current read.
std::atomic<int> g_signal{0};
extern "C" void onGpsCommandSignal(int s) { g_signal = s; }

// Returns 2, the exit status for bad options, so callers can return its result directly.
int usage(const std::string& why)
{
    std::fprintf(stderr, "delva gps: %s\nUsage: %s\n", why.c_str(), kUsage);
    return 2;
}

// With no format given, std::to_chars writes the shortest text that reads back to the same value,
// so 2.5 prints as 2.5 and not 2.500000. If it reports an error, 0 is printed.
std::string shortest(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
}

// A separate float overload is needed: widening 0.1f to double first would print
// 0.10000000149011612 instead of 0.1.
std::string shortest(float v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : "0";
}

// Degrees go through numtext::fixed with 9, to match the 9 decimals the help text promises.
std::string deg(double v) { return numtext::fixed(v, 9); }

// GGA fields are read again from the record's raw sentence, except quality, which comes from the
// shared state. When quality equals fixq::BadChecksum, only quality=50 is printed. RMC comes
// wholly from the shared snapshot. Any other code is formatted as a TSIP position.
std::string line(const GpsReceiver::Record& r, int quality, const RmcRecord& rmc)
{
    char buf[64];
    if (r.code == GpsReceiver::Gga) {
        if (quality == fixq::BadChecksum)
            return "gga quality=50";
        const nmea::GgaFields g = nmea::readGga(r.sentence);
        // Zero padding turns hour 7, minute 5, second 3 and 42 ms into 07:05:03.042.
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", g.hour, g.minute, g.second, g.millisecond);
        return "gga quality=" + std::to_string(quality) + " lat=" + deg(g.latitude) + " lon=" + deg(g.longitude) +
               " alt=" + shortest(g.altitude) + " hdop=" + shortest(g.hdop) + " time=" + buf;
    }
    if (r.code == GpsReceiver::Rmc) {
        std::string date = "-";
        // A negative year marks an RMC without a date, which prints as date=-.
        if (rmc.year >= 0) {
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", rmc.year, rmc.month, rmc.day);
            date = buf;
        }
        // Status 1 prints A, status 2 prints V, and any other value prints -.
        return std::string("rmc status=") + (rmc.status == 1 ? "A" : rmc.status == 2 ? "V" : "-") +
               " lat=" + deg(rmc.latitude.signedDegrees) + " lon=" + deg(rmc.longitude.signedDegrees) +
               " speed=" + (rmc.speedPresent ? shortest(rmc.speed) : "-") +
               " course=" + (rmc.coursePresent ? shortest(rmc.course) : "-") + " date=" + date;
    }
    // Altitude uses 3 fixed decimals here, while GGA altitude uses the shortest form.
    return "tsip lat=" + deg(r.latitude) + " lon=" + deg(r.longitude) + " alt=" + numtext::fixed(r.altitude, 3) +
           " time=" + shortest(r.timeOfFix);
}

// Accepts only a whole string that from_chars reads completely and that lies in [lo, hi].
// from_chars takes no blanks and no plus sign, and the end check rejects trailing text, so
// "9600baud" fails. An overflow fails too, and out is left unchanged on any failure.
bool parseLong(const std::string& s, long lo, long hi, long& out)
{
    long v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

int runGps(const std::vector<std::string>& args)
{
    std::string port, protocol = "nmea";
    long baud = 4800, count = 0;
    double seconds = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: %s\n", kUsage);
            return 0;
        }
        // Every option except --help takes a value, so any last argument, even an unknown one, is
        // reported here.
        if (i + 1 >= args.size())
            return usage("missing value or unknown option: " + a);
        const std::string& v = args[++i];
        if (a == "--port")
            port = v;
        else if (a == "--baud") {
            if (!parseLong(v, 50, 4000000, baud))
                return usage("--baud takes a baud rate");
        } else if (a == "--protocol") {
            if (v != "nmea" && v != "tsip")
                return usage("--protocol takes nmea or tsip");
            protocol = v;
        } else if (a == "--count") {
            if (!parseLong(v, 1, 1000000000, count))
                return usage("--count takes a whole number above 0");
        } else if (a == "--seconds") {
            char* end = nullptr;
            // strtod reads only a prefix, so end must reach the terminator. An empty value leaves
            // seconds at 0 and fails the check that it is above 0. !(seconds > 0) also rejects
            // NaN, because a comparison with NaN is false.
            seconds = std::strtod(v.c_str(), &end);
            if (*end != '\0' || !(seconds > 0) || seconds > 1e7)
                return usage("--seconds takes a number of seconds above 0");
        } else
            return usage("unknown option: " + a);
    }
    if (port.empty())
        return usage("--port is required");
    // Both limits default to 0, meaning no limit, so setting both is the only conflict.
    if (count > 0 && seconds > 0)
        return usage("--count and --seconds exclude each other");

    CSerialCommHelper serial;
    GpsShared shared;
    GpsReceiver rx(serial, shared);
    rx.setProtocol(protocol == "tsip" ? GpsReceiver::Tsip : GpsReceiver::Nmea);
    long printed = 0;
    // Runs for each record that ReadAndParse parses, and captures count and printed by reference.
    // Every GGA is shown, failed checksums included. RMC is shown only when accepted, and TSIP
    // only for position packets.
    rx.setRecordHook([&](const GpsReceiver::Record& r) {
        const bool shown = r.code == GpsReceiver::Gga || (r.code == GpsReceiver::Rmc && r.accepted) ||
                           r.code == GpsReceiver::TsipPosition;
        // Once count lines are printed, later records from the same read are dropped, so exactly
        // count lines appear even when one read yields several.
        if (!shown || (count > 0 && printed >= count))
            return;
        int quality;
        RmcRecord rmc;
        {
            std::lock_guard g(shared.lock);
            quality = shared.state.fixQuality;
            rmc = shared.rmc;
        }
        std::printf("%s\n", line(r, quality, rmc).c_str());
        // Flushing each line lets a reader on a pipe see records as they arrive.
        std::fflush(stdout);
        ++printed;
    });

    SerialOpenParams p;
    p.port = port;
    p.baud = int(baud);
    p.parity = CSerialCommHelper::ParityNone;
    p.stopBits = CSerialCommHelper::OneStopBit;
    p.dataBits = 8;
    if (!rx.Open(true, &p, false)) {
        std::fprintf(stderr, "delva gps: cannot open %s: %s\n", port.c_str(), serial.lastError().c_str());
        return 1;
    }
    // Handlers go in only after the open succeeds. Because they only set g_signal, Ctrl-C ends the
    // loop after the current read and still reaches the close below.
    std::signal(SIGINT, onGpsCommandSignal);
    std::signal(SIGTERM, onGpsCommandSignal);
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        const bool lost = serial.portLost(); // read before the last bytes are taken
        rx.ReadAndParse();
        if (count > 0 && printed >= count)
            break;
        // duration<double> keeps fractions, so --seconds 0.5 stops after half a second. The limit
        // is checked once per read.
        if (seconds > 0 && std::chrono::steady_clock::now() - started >= std::chrono::duration<double>(seconds))
            break;
        // lost was taken before ReadAndParse, so the bytes that arrived before the hang-up are
        // still parsed and printed before the loop ends.
        if (lost || g_signal != 0)
            break; // end of input: the sender hung up
    }
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    rx.Open(false);
    return 0;
}

const char* const kHelp =
    "Reads a GPS receiver on a serial port (or a pseudo-terminal such as the one\n"
    "delva-gps-sim opens) through the program's own reader and prints one line per\n"
    "record. GGA and RMC are taken from any talker ($GP, $GN, $GL, $GA, $GB).\n"
    "\n"
    "Options:\n"
    "  --port PATH        the serial device, e.g. /dev/ttyUSB0 or /dev/serial/by-id/...\n"
    "  --baud N           baud rate. Default: 4800; 8 data bits, no parity, 1 stop bit\n"
    "  --protocol nmea|tsip\n"
    "                     NMEA sentences or Trimble TSIP packets. Default: nmea\n"
    "  --count N          stop after N printed records\n"
    "  --seconds S        stop after S seconds (excludes --count; without either it reads\n"
    "                     until the sender hangs up, SIGINT or SIGTERM)\n"
    "  --help, -h         this text\n"
    "\n"
    "Prints, fields as key=value (degrees signed, 9 decimals):\n"
    "  gga quality=<q> lat=<deg> lon=<deg> alt=<m> hdop=<v> time=<hh:mm:ss.sss>\n"
    "  gga quality=50                     (the GGA checksum failed)\n"
    "  rmc status=<A|V|-> lat=<deg> lon=<deg> speed=<knots|-> course=<deg|-> date=<yyyy-mm-dd|->\n"
    "  tsip lat=<deg> lon=<deg> alt=<m> time=<seconds of the GPS week>\n"
    "Exit status: 0 done; 1 the port cannot be opened; 2 bad options.\n";

// The call runs when this constant is initialised; the bool itself is never read.
const bool reg = registerCliCommand({"gps", kUsage, &runGps, kHelp});

} // namespace
