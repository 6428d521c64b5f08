// delva probe: connects to the control unit, uploads the current channel
// configuration and parameter set, takes one single-trace acquisition and
// prints what came back, one "key: value" per line.
#include "CliCommand.h"

#include "CDELVA_App.h"
#include "CliLink.h"
#include "DataMessage.h"
#include "KV_Ethernet.h"
#include "OperatorUi.h"
#include "ParameterFile.h"
#include "PcapDevice.h"
#include "SimulatorAdapterProvider.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

namespace fs = std::filesystem;

struct TerminalUi final : OperatorUi {
    void message(const std::string& text, const std::string&, Icon) override
    {
        std::fprintf(stderr, "delva probe: %s\n", text.c_str());
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

int fail(const char* what, int code)
{
    std::fprintf(stderr, "delva probe: %s (code %d)\n", what, code);
    return 1;
}

int runProbe(const std::vector<std::string>& args)
{
    std::string iface;
    bool simulator = false;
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

    CliLink cliLink(app, ui, "delva probe");
    if (!cliLink.choose(simulator, iface))
        return 1;
    KV_Ethernet& link = cliLink.link();

    if (!link.Connect(true)) {
        if (link.hasCapture())
            std::fprintf(stderr, "delva probe: the control unit does not answer on %s\n",
                         link.ifaceName().empty() ? "the adapter" : link.ifaceName().c_str());
        return 1;
    }
    std::printf("unit: %s\n", kv::macToString(link.unitAddress()).c_str());

    ParameterFile& params = app.parameters();
    params.applyTimeBase(link.queryTimeBase());
    std::printf("time_base_us: %g\n", params.timeBase);

    std::uint32_t firmware = 0;
    if (int rc = link.ReadFirmwareVersion(firmware))
        return fail("the control unit did not report its firmware version", rc);
    std::printf("firmware: 0x%08x\n", firmware);
    if (int rc = link.SendRepRate(); rc != 0 || (rc = link.AfterConnect()) != 0)
        return fail("the control unit did not accept the repetition rate", rc);

    // The channel configuration as a measurement start sends it.
    if (app.RebuildChannels() != 0)
        std::fprintf(stderr, "delva probe: the channel order does not fit the firing tables; channels go out in slot order\n");
    if (int rc = app.sequences().SendToControlUnit(link, app.channelSlotMap()))
        return fail("the channel upload failed", rc);

    // The parameter set, with the signal position raised as the trace test does
    // when it lies above the first sample.
    ParameterSet set = params.selectedSet();
    const long lowest = long(set.frequencySteps) * set.samples;
    if (set.signalPosition < lowest)
        set.signalPosition = std::uint16_t(std::min(lowest, 65535L));
    if (int rc = link.Configure(set, false))
        return fail("the control unit did not accept the parameter set", rc);
    std::printf("samples: %u\nstacks: %u\nfrequency_steps: %u\nsignal_position: %u\n", set.samples, set.stacks,
                set.frequencySteps, set.signalPosition);

    const int channels = app.sequences().totalChannels();
    if (int rc = link.SingleTrace(set.stacks, std::max(channels, 1)))
        return fail("no answer to the single-trace command", rc);

    struct Figures {
        std::size_t samples = 0;
        int min = 0, max = 0;
    };
    std::map<int, Figures> got;
    DataMessage m;
    while (takeMessage(link.ring(), m) == 0) {
        if (m.tag != kv::kTagTrace)
            continue;
        Figures f;
        f.samples = m.body.size();
        if (!m.body.empty()) {
            auto [lo, hi] = std::minmax_element(m.body.begin(), m.body.end(), [](std::uint16_t a, std::uint16_t b) {
                return std::int16_t(a) < std::int16_t(b);
            });
            f.min = std::int16_t(*lo);
            f.max = std::int16_t(*hi);
        }
        got[m.index] = f;
    }
    for (const auto& [ch, f] : got)
        std::printf("channel %d: samples=%zu min=%d max=%d\n", ch, f.samples, f.min, f.max);
    link.StopAcquisition();
    if (got.empty()) {
        std::fprintf(stderr, "delva probe: the control unit sent no traces\n");
        return 1;
    }
    if (int(got.size()) < channels) {
        std::fprintf(stderr, "delva probe: %d of %d channels sent a trace\n", int(got.size()), channels);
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

const bool reg = registerCliCommand(
    {"probe", "delva probe [--interface IF | --simulator]   connect to the control unit and take one trace per channel",
     &runProbe, kHelp});

} // namespace
