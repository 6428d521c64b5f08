// kaldor-sim: the simulated control unit on a real interface (one end of a
// veth pair, or a cable). Control lines on stdin: panel buttons, wheel, faults.
#include "KaldorSimulator.h"
#include "PcapDevice.h"
#include "SimulatorControl.h"
#include "SurveySceneOption.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <unistd.h>

#ifndef DELVA_VERSION
// When the build does not define DELVA_VERSION, --version prints "kaldor-sim unknown".
#define DELVA_VERSION "unknown"
#endif

namespace {
// Set by the signal handler or by a control line that ends the program; the main loop reads it
// once per pass, so a signal is noticed within one 100 ms poll or, once input has ended with no
// duration, when pause returns.
volatile std::sig_atomic_t g_stop = 0;
// Only raises the flag, since a sig_atomic_t write is all a handler may do; stopping the simulator
// and printing the counters happen after the main loop.
void onSignal(int) { g_stop = 1; }

// The %s slot puts SurveySceneOption::kHelp, the scene options' help lines, between --seed and
// --duration.
void usage(std::FILE* out)
{
    std::fprintf(out,
                 "Usage: kaldor-sim --interface IF [options]\n"
                 "\n"
                 "A simulated ground-penetrating-radar control unit on a network interface (one end\n"
                 "of a veth pair, or a cable to another machine): it answers discovery and every\n"
                 "command, and sends traces of a synthetic radar scene while acquiring.\n"
                 "Capturing needs CAP_NET_RAW and CAP_NET_ADMIN (or root).\n"
                 "\n"
                 "Options:\n"
                 "  --interface IF            the interface to serve (required)\n"
                 "  --mac XX:XX:XX:XX:XX:XX   unit address (default: the interface's own)\n"
                 "  --firmware 0xHEX          firmware version (default 0x10010265)\n"
                 "  --time-base US            time base in microseconds per step (default 1e-05)\n"
                 "  --direct-wave POS         time-base position of the direct wave (default 4820)\n"
                 "  --channels N              channels before any channel upload, 0-256 (default 8)\n"
                 "  --wheel-speed M_PER_S     simulated wheel speed, negative backwards (default 1)\n"
                 "  --counts-per-metre N      wheel counts per metre (default 1000)\n"
                 "  --seed N                  scene seed (default 1)\n"
                 "%s"
                 "  --duration S              stop by itself after S seconds (default: run until\n"
                 "                            'quit', end of input or SIGINT/SIGTERM)\n"
                 "  --help, -h                this text\n"
                 "  --version                 the program's version\n"
                 "\n"
                 "Control lines on standard input, one per line, each answered on standard output:\n"
                 "  press start|stop|marker                   a button of the unit's panel\n"
                 "  wheel SPEED [COUNTS_PER_METRE]            wheel speed in m/s\n"
                 "  fault lose|repeat|reorder|short [N]       lose, repeat or reorder a fragment, or\n"
                 "                                            shorten a trace, N times (default 1)\n"
                 "  fault lose-number [N]                     lose the next N trace-number messages\n"
                 "                                            (missed-traces mode) whole\n"
                 "  fault module M [12|212] [W3]              module M reports an error\n"
                 "  fault slow MS                             replies MS milliseconds late\n"
                 "  fault flat|saturate|noise CH              output channel CH goes flat, clips or\n"
                 "                                            turns noisy until healed\n"
                 "  fault heal CH                             channel CH is sound again\n"
                 "  fault stop-late MS                        the next stop takes effect MS late (traces go\n"
                 "                                            on; the answer and later commands wait)\n"
                 "  fault clear                               no more faults\n"
                 "  silent on|off                             stop or resume answering\n"
                 "  firmware 0xHEX, timebase US               change what the unit reports\n"
                 "  status                                    acquisition state and counters\n"
                 "  help, quit\n"
                 "On exit prints the commands, traces and frames served on standard error.\n",
                 SurveySceneOption::kHelp);
}
} // namespace

int main(int argc, char** argv)
{
    // Options that are not given keep the defaults of SimulatorOptions.
    SimulatorOptions opt;
    std::string iface;
    bool macGiven = false;
    double duration = 0;
    SurveySceneOption scene;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i past the value so the loop does not read it as an option; a missing value ends
        // the process with status 2 at once.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kaldor-sim: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // stoul, stoi, stod and stoull throw on text that is not a number or is out of range, and
        // every such throw becomes "bad value" with status 2; the integer options use base 0, so
        // "0x10010265" reads as hex and a leading 0 as octal.
        try {
            if (a == "--interface")
                iface = next();
            else if (a == "--mac") {
                // An address given here is kept; without it the interface's own address is used
                // later.
                if (!kv::parseMac(next(), opt.address)) {
                    std::fprintf(stderr, "kaldor-sim: bad address\n");
                    return 2;
                }
                macGiven = true;
            } else if (a == "--firmware")
                opt.firmware = std::uint32_t(std::stoul(next(), nullptr, 0));
            else if (a == "--time-base")
                opt.timeBase = std::stod(next());
            else if (a == "--direct-wave")
                opt.directWave = std::uint32_t(std::stoul(next(), nullptr, 0));
            else if (a == "--channels")
                opt.defaultChannels = std::clamp(std::stoi(next()), 0, 256);
            else if (a == "--wheel-speed")
                opt.wheelSpeed = std::stod(next());
            else if (a == "--counts-per-metre")
                opt.countsPerMetre = std::stod(next());
            else if (a == "--seed")
                opt.seed = std::stoull(next(), nullptr, 0);
            else if (SurveySceneOption::isOption(a)) {
                std::string why;
                // Scene options collect in `scene`, which names the reason when it rejects a
                // value.
                if (!scene.take(a, next(), why)) {
                    std::fprintf(stderr, "kaldor-sim: %s\n", why.c_str());
                    return 2;
                }
            } else if (a == "--duration")
                duration = std::stod(next());
            else if (a == "--version" || a == "-V") {
                std::printf("kaldor-sim %s\n", DELVA_VERSION);
                return 0;
            } else if (a == "--help" || a == "-h") {
                usage(stdout);
                return 0;
            } else {
                std::fprintf(stderr, "kaldor-sim: unknown option %s\n", a.c_str());
                usage(stderr);
                return 2;
            }
        } catch (...) {
            // Any exception from parsing a value lands here, whichever option raised it.
            std::fprintf(stderr, "kaldor-sim: bad value for %s\n", a.c_str());
            return 2;
        }
    }
    // The scene options are checked only after every argument has been read; a failure prints the
    // reason and exits with status 2.
    if (std::string why; !scene.check(why)) {
        std::fprintf(stderr, "kaldor-sim: %s\n", why.c_str());
        return 2;
    }
    // The interface is checked after the loop, so --help and --version work without one.
    if (iface.empty()) {
        usage(stderr);
        return 2;
    }
    MacAddress own{};
    // Runs even when --mac is given, because it also proves that the name is an Ethernet interface
    // of this machine; this is a runtime failure (status 1), not a usage error (status 2).
    if (!interfaceHardwareAddress(iface, own)) {
        std::fprintf(stderr, "kaldor-sim: %s is not an Ethernet interface of this machine\n", iface.c_str());
        return 1;
    }
    if (!macGiven)
        opt.address = own;
    std::string error;
    // Opened with the unit's address, which may differ from the interface's own address when --mac
    // is given.
    auto dev = PcapDevice::open(iface, opt.address, error);
    if (!dev) {
        std::fprintf(stderr, "kaldor-sim: cannot open %s: %s\n", iface.c_str(), error.c_str());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // With SIGPIPE ignored, writing an answer to a closed standard output fails instead of killing
    // the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Order: build the simulator, apply the scene, attach the control parser, then start it on the
    // device; the unique device pointer becomes a shared one here.
    KaldorSimulator sim(opt);
    scene.apply(sim);
    SimulatorControl control(sim);
    sim.start(std::shared_ptr<FrameDevice>(std::move(dev)));
    std::fprintf(stderr, "kaldor-sim: serving %s as %s\n", iface.c_str(), kv::macToString(opt.address).c_str());

    // When duration is 0 this deadline is never consulted, because every check tests duration > 0
    // first.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(duration);
    bool stdinOpen = true;
    std::string pending;
    while (!g_stop) {
        if (duration > 0 && std::chrono::steady_clock::now() >= end)
            break;
        // After input ends: without a duration, sleep until a signal; with one, wake every 100 ms
        // so the deadline is still noticed.
        if (!stdinOpen) {
            if (duration <= 0) {
                pause(); // until a signal
                continue;
            }
            usleep(100000);
            continue;
        }
        // The 100 ms timeout lets the loop recheck g_stop and the deadline with no input; a poll
        // error such as EINTR also just loops.
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buf[512];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        // 0 means end of input; a read error is treated the same way and input is never read
        // again.
        if (n <= 0) {
            stdinOpen = false;
            continue;
        }
        // pending holds a partial line between reads; each complete line is taken out and
        // answered, and the rest waits for more bytes.
        pending.append(buf, std::size_t(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            std::string answer;
            // A false result ends the program, and that line's answer is not printed.
            if (!control.apply(line, answer)) {
                g_stop = 1;
                // Lines still in pending after this one are never applied.
                break;
            }
            std::printf("%s\n", answer.c_str());
            // Flushed after each answer so a process driving this one through a pipe sees each
            // reply at once.
            std::fflush(stdout);
        }
        // A line still unfinished after 4096 bytes is thrown away; the bytes after it, up to the
        // next newline, are then handled as a line of their own.
        if (pending.size() > 4096)
            pending.clear();
    }
    // The simulator is stopped before its counters are read, so the printed totals are final.
    sim.stop();
    const auto s = sim.stats();
    std::fprintf(stderr, "kaldor-sim: %llu commands, %llu traces, %llu frames\n", (unsigned long long)s.commands,
                 (unsigned long long)s.traces, (unsigned long long)s.frames);
    // Status is 0 for every normal end: quit, end of input, the duration running out, or a signal.
    return 0;
}
