// delva-gps-sim: a GPS receiver on a pseudo-terminal. Prints the terminal's
// path on the first line of standard output, then streams NMEA (GGA + RMC) or
// TSIP along a straight path until --count epochs were sent, the replayed file
// ended, or it is interrupted. It starts once a reader has opened the terminal. Before it exits it waits (up to 5 s) until the
// reader took what was sent, then hangs up.
#include "GpsSimControl.h"
#include "GpsSimStream.h"
#include "SceneGpsWalk.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_signal{0};
extern "C" void onSignal(int s) { g_signal = s; }

const char* const kUsage =
    "delva-gps-sim [--protocol nmea|tsip] [--rate HZ] [--count N] [--talker GP|GN|GL|GA|GB]\n"
    "              [--start LAT LON ALT] [--speed M_PER_S] [--heading DEG] [--quality Q]\n"
    "              [--float-every N] [--dropout-every N --dropout-length N] [--bad-checksum-every N]\n"
    "              [--replay FILE [--chunk BYTES]] [--scene FILE [--scene-profile NAME]\n"
    "              [--scene-start UNIX_SECONDS|@FILE]]\n"
    "              [--satellites N] [--hdop X] [--schedule EPOCH:COMMAND[;...]] [--control]\n"
    "Commands (--schedule, or lines on standard input with --control): quality\n"
    "rtk|float|dgps|autonomous|none|Q, satellites N, hdop X, silent, talk";

int usage(const std::string& why)
{
    std::fprintf(stderr, "delva-gps-sim: %s\nUsage: %s\n", why.c_str(), kUsage);
    return 2;
}

bool toDouble(const char* s, double& out)
{
    char* end = nullptr;
    errno = 0;
    out = std::strtod(s, &end);
    return end != s && *end == '\0' && errno == 0;
}

bool toInt(const char* s, int lo, int hi, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (end == s || *end != '\0' || errno != 0 || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size() && g_signal == 0) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w > 0) {
            done += std::size_t(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    GpsSimOptions o;
    GpsSimControl control;
    int count = 0, chunk = 64;
    std::string replay;
    SceneGpsWalk scene; // --scene: the profiles of a survey scene instead of the straight path
    bool straight = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto need = [&](int n) { return i + n < argc; };
        if (a == "--help" || a == "-h") {
            std::printf("Usage: %s\n", kUsage);
            return 0;
        }
        if (a == "--start") {
            if (!need(3) || !toDouble(argv[i + 1], o.latitude) || !toDouble(argv[i + 2], o.longitude) ||
                !toDouble(argv[i + 3], o.altitude) || std::fabs(o.latitude) > 89.9)
                return usage("--start takes LAT LON ALT");
            i += 3;
            straight = true;
            continue;
        }
        if (bool ok = true, used = true; control.option(a, need(1) ? argv[i + 1] : nullptr, o, ok, used)) {
            if (!ok)
                return usage("bad value for " + a);
            i += used ? 1 : 0;
            continue;
        }
        if (!need(1))
            return usage("missing value or unknown option: " + a);
        const char* v = argv[++i];
        bool ok = true;
        if (a == "--protocol") {
            ok = std::strcmp(v, "nmea") == 0 || std::strcmp(v, "tsip") == 0;
            o.tsip = std::strcmp(v, "tsip") == 0;
        } else if (a == "--rate")
            ok = toDouble(v, o.rate) && o.rate >= 0.01 && o.rate <= 1000;
        else if (a == "--count")
            ok = toInt(v, 1, 100000000, count);
        else if (a == "--talker") {
            o.talker = v;
            ok = o.talker.size() == 2 && std::isupper((unsigned char)v[0]) && std::isupper((unsigned char)v[1]);
        } else if (a == "--speed")
            ok = toDouble(v, o.speed) && std::fabs(o.speed) < 1000;
        else if (a == "--heading")
            ok = toDouble(v, o.heading);
        else if (a == "--quality")
            ok = toInt(v, 0, 9, o.quality);
        else if (a == "--float-every")
            ok = toInt(v, 1, 1000000, o.floatEvery);
        else if (a == "--dropout-every")
            ok = toInt(v, 1, 1000000, o.dropoutEvery);
        else if (a == "--dropout-length")
            ok = toInt(v, 1, 1000000, o.dropoutLength);
        else if (a == "--bad-checksum-every")
            ok = toInt(v, 1, 1000000, o.badChecksumEvery);
        else if (a == "--replay")
            replay = v;
        else if (SceneGpsWalk::isOption(a)) {
            std::string why;
            if (!scene.take(a, v, why))
                return usage(why);
        } else if (a == "--chunk")
            ok = toInt(v, 1, 1 << 20, chunk);
        else
            return usage("unknown option: " + a);
        if (!ok)
            return usage("bad value for " + a + ": " + v);
        straight = straight || a == "--speed" || a == "--heading";
    }
    if (std::string why; !scene.check(why))
        return usage(why);
    if (scene.loaded() && (straight || !replay.empty()))
        return usage("--scene gives the path: it excludes --start, --speed, --heading and --replay");
    std::string replayBytes;
    if (!replay.empty()) {
        std::ifstream f(replay, std::ios::binary);
        if (!f)
            return usage("cannot read " + replay);
        replayBytes.assign(std::istreambuf_iterator<char>(f), {});
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        std::fprintf(stderr, "delva-gps-sim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // Hold the device side open and raw, so nothing is echoed or translated
    // before the reader opens it, and its hang-up comes only when we exit.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        std::fprintf(stderr, "delva-gps-sim: cannot open %s: %s\n", name, std::strerror(errno));
        return 1;
    }
    termios t{};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    if (tcgetattr(master, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(master, TCSANOW, &t);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    std::printf("%s\n", name);
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    // Like a receiver that starts talking when someone listens: a blank line
    // (ignored by NMEA and TSIP readers alike) waits until a reader took it,
    // so a log is not half gone before the reader is set up.
    if (writeAll(master, "\r\n")) {
        // The bytes reach the terminal's queue a moment after the write.
        for (int i = 0; i < 200 && g_signal == 0; ++i) {
            int queued = 0;
            if (ioctl(slave, TIOCINQ, &queued) != 0 || queued > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (;;) {
            int queued = 0;
            if (g_signal != 0 || ioctl(slave, TIOCINQ, &queued) != 0 || queued == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / o.rate));
    auto next = Clock::now();
    bool ok = true;
    if (!replay.empty()) {
        // A recorded log, chunk by chunk at the rate.
        for (std::size_t at = 0; at < replayBytes.size() && ok && g_signal == 0; at += std::size_t(chunk)) {
            ok = writeAll(master, replayBytes.substr(at, std::size_t(chunk)));
            next += period;
            std::this_thread::sleep_until(next);
        }
    } else {
        if (scene.loaded())
            scene.begin(o, count);
        GpsSimStream stream(o);
        for (int e = 0; (count == 0 || e < count) && ok && g_signal == 0; ++e) {
            control.beforeEpoch(e, stream.options());
            ok = writeAll(master, stream.next());
            next += period;
            control.waitUntil(next, stream.options());
        }
    }
    // Wait until the reader took everything, then hang up.
    for (int i = 0; i < 250 && g_signal == 0; ++i) {
        int queued = 0;
        if (ioctl(slave, TIOCINQ, &queued) != 0 || queued == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::close(slave);
    ::close(master);
    return ok ? 0 : 1;
}
