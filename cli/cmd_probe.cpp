// delva probe: connects to the control unit, uploads the current channel
// configuration and parameter set, takes one single-trace acquisition and
// prints what came back, one "key: value" per line.
#include "CliCommand.h"

#include "CDELVA_App.h"
#include "CliAdapterChoice.h"
#include "MeasurementSession.h"
#include "MeasurementUi.h"
#include "OperatorUi.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Implements delva probe. After parsing --interface or --simulator, it runs the program's start-up
// in CDELVA_App and builds a MeasurementSession whose prompts all get their refusing default. It
// then picks the adapter and calls session.probe() once. The result's stop field says at which
// stage the probe ended; runProbe prints each stage's values in order and returns 1 at that stage,
// so the printed keys show how far the exchange got. This operator interface writes messages to
// standard error and answers every question with no.
struct TerminalUi final : OperatorUi {
    void message(const std::string& text, const std::string&, Icon) override
    {
        std::fprintf(stderr, "delva probe: %s\n", text.c_str());
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// The probe starts no measurement; should the session still say something,
// it is a line on standard error and the default answer.
struct TerminalMeasurementUi final : MeasurementUi {
    void alert(const std::string& text) override { std::fprintf(stderr, "delva probe: %s\n", text.c_str()); }
    bool question(const std::string&, const std::string&) override { return false; }
    // Returns Cancelled at once without calling the given function, so no wait can hold up the
    // command.
    WaitResult waitingAlert(const std::string&, const std::function<bool()>&) override { return WaitResult::Cancelled; }
    StopChoice stopPositionAlert(const std::string&, const std::function<bool()>&) override
    {
        // A stop-position prompt always forces the stop.
        return StopChoice::ForceStop;
    }
    bool newProfile(const std::string&, const std::string&, const std::function<void()>&) override { return false; }
    void errorBox(const std::string& text, const std::string&) override { alert(text); }
    void beep(int, int) override {}
};

// Prints the stage's failure text and code, then returns exit status 1. It is called only after
// the fields valid up to that stage have been printed.
int fail(const ProbeResult& r)
{
    std::fprintf(stderr, "delva probe: %s (code %d)\n", r.failure.c_str(), r.code);
    return 1;
}

int runProbe(const std::vector<std::string>& args)
{
    std::string iface;
    bool simulator = false;
    // Anything else, including --help or an --interface with no value after it, prints the usage
    // line and returns 2.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--simulator")
            simulator = true;
        else if (args[i] == "--interface" && i + 1 < args.size())
            iface = args[++i];
        else {
            std::fprintf(stderr, "Usage: delva probe [--interface IF | --simulator]\n");
            return 2;
        }
    }
    if (simulator && !iface.empty()) {
        std::fprintf(stderr, "delva probe: --interface and --simulator exclude each other\n");
        return 2;
    }

    // The program's own start-up: settings, parameter file, channel tables
    // and channel order from the settings folder (the shipped defaults on a
    // first start).
    TerminalUi ui;
    CDELVA_App app(ui);
    if (!app.InitInstance())
        return 1;

    TerminalMeasurementUi mui;
    MeasurementSession session(app, mui);
    // chooseCliAdapter receives the command's prefix for its own messages; a false result ends
    // with 1.
    if (!chooseCliAdapter(session.unit(), simulator, iface, "delva probe"))
        return 1;

    using Stop = ProbeResult::Stop;
    const ProbeResult r = session.probe();
    // NoAdapter ends with 1 and prints nothing more here.
    if (r.stop == Stop::NoAdapter)
        return 1;
    if (r.stop == Stop::NoAnswer) {
        std::fprintf(stderr, "delva probe: the control unit does not answer on %s\n",
                     r.adapter.empty() ? "the adapter" : r.adapter.c_str());
        return 1;
    }
    // unit and time_base_us are printed for every stop after NoAnswer.
    std::printf("unit: %s\n", r.unit.c_str());
    std::printf("time_base_us: %g\n", r.timeBaseUs);
    if (r.stop == Stop::Firmware)
        return fail(r);
    std::printf("firmware: 0x%08x\n", r.firmware);
    if (r.stop == Stop::RepRate)
        return fail(r);
    // A channel order that does not fit is only a warning; the probe goes on.
    if (!r.orderFits)
        std::fprintf(stderr, "delva probe: the channel order does not fit the firing tables; channels go out in slot order\n");
    if (r.stop == Stop::Upload || r.stop == Stop::Configure)
        return fail(r);
    std::printf("samples: %u\nstacks: %u\nfrequency_steps: %u\nsignal_position: %u\n", r.set.samples, r.set.stacks,
                r.set.frequencySteps, r.set.signalPosition);
    if (r.stop == Stop::SingleTrace)
        return fail(r);

    // Each channel's line is printed before the checks below, so partial results stay visible.
    for (const auto& [ch, f] : r.traces)
        std::printf("channel %d: samples=%zu min=%d max=%d\n", ch, f.samples, f.min, f.max);
    if (r.traces.empty()) {
        std::fprintf(stderr, "delva probe: the control unit sent no traces\n");
        return 1;
    }
    // Fewer traces than channels fails: 3 traces for 4 channels gives exit 1.
    if (int(r.traces.size()) < r.channels) {
        std::fprintf(stderr, "delva probe: %d of %d channels sent a trace\n", int(r.traces.size()), r.channels);
        return 1;
    }
    return 0;
}

const char* const kHelp =
    "Connects to the control unit, uploads the channel configuration and the selected\n"
    "parameter set from the settings folder as a measurement start does, and takes one\n"
    "trace of every channel.\n"
    "\n"
    "Options:\n"
    "  --interface IF   the network interface the control unit is cabled to (as `ip link`\n"
    "                   names it). Default: the adapter chosen last in the program or by\n"
    "                   delva acquire. Capturing needs CAP_NET_RAW (the package sets it).\n"
    "  --simulator      the built-in simulated control unit instead of a cable\n"
    "  --help, -h       this text\n"
    "\n"
    "Prints unit, time_base_us, firmware, samples, stacks, frequency_steps and\n"
    "signal_position, then one line per channel with its sample count and range.\n"
    "Exit status: 0 every channel sent a trace; 1 no answer, a refused command or\n"
    "missing traces; 2 bad options.\n";

// The call runs when this constant is initialised; the bool is never read.
const bool reg = registerCliCommand(
    {"probe", "delva probe [--interface IF | --simulator]   connect to the control unit and take one trace per channel",
     &runProbe, kHelp});

} // namespace
