// delva-ts-sim: a total station on a pseudo-terminal. Prints the device path
// on the first line, then answers like the chosen instrument until it is
// interrupted (or for --seconds).
#include "TsEmulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Written only by the signal handler and polled by the wait loop in main. The sig_atomic_t type
// makes the write from the handler well-defined.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

void usage()
{
    std::fprintf(stderr,
                 "usage: delva-ts-sim [--model geodimeter|leica|topcon] [--rate HZ] [--start X Y Z]\n"
                 "                    [--speed VX VY] [--fault none|silent|bad-reply|zero|e200|no-star|\n"
                 "                     too-long|garbage|truncated] [--topcon-ready] [--seconds S]\n"
                 "Prints the pseudo-terminal path, then serves until interrupted.\n");
}

// Succeeds only when the whole text is a number: strtod must consume at least one character and
// stop at the terminating zero. So "5x" and "" both fail, and range checks are left to the caller.
bool number(const char* s, double& v)
{
    char* end = nullptr;
    v = std::strtod(s, &end);
    return end && end != s && *end == 0;
}
} // namespace

int main(int argc, char** argv)
{
    TsEmulator::Options o;
    // Zero, the default, means run until a signal. The loop polls every 100 ms, so --seconds 2.5
    // stops once waited reaches 2500, after 25 polls.
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Before an option's values are read, this checks that n more arguments follow. If not, it
        // prints the usage text and exits with status 2, the same status as a bad value.
        const auto need = [&](int n) {
            if (i + n >= argc) {
                usage();
                std::exit(2);
            }
        };
        bool ok = true;
        if (a == "--model") {
            need(1);
            ok = TsEmulator::parseModel(argv[++i], o.model);
        } else if (a == "--rate") {
            need(1);
            // The rate must lie in (0, 100] Hz; zero or negative is rejected.
            ok = number(argv[++i], o.rateHz) && o.rateHz > 0 && o.rateHz <= 100;
        } else if (a == "--start") {
            need(3);
            ok = number(argv[i + 1], o.x0) && number(argv[i + 2], o.y0) && number(argv[i + 3], o.z0);
            i += 3;
        } else if (a == "--speed") {
            need(2);
            ok = number(argv[i + 1], o.vx) && number(argv[i + 2], o.vy);
            i += 2;
        } else if (a == "--fault") {
            need(1);
            ok = TsEmulator::parseFault(argv[++i], o.fault);
        } else if (a == "--topcon-ready") {
            o.topconNeedsStart = false;
        } else if (a == "--seconds") {
            need(1);
            ok = number(argv[++i], seconds) && seconds >= 0;
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "delva-ts-sim: bad argument near '%s'\n", a.c_str());
            usage();
            return 2;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // With SIGPIPE ignored, a failing write returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    TsEmulator sim(o);
    std::string err;
    if (!sim.start(err)) {
        std::fprintf(stderr, "delva-ts-sim: %s\n", err.c_str());
        return 1;
    }
    // The path is the only text on stdout and is flushed at once, so a reader of the first line
    // gets it while the simulator keeps serving.
    std::printf("%s\n", sim.path().c_str());
    std::fflush(stdout);
    // Ends on a signal or after --seconds.
    for (int waited = 0; !g_stop && (seconds <= 0 || waited < seconds * 1000); waited += 100)
        ::usleep(100 * 1000);
    sim.stop();
    return 0;
}
