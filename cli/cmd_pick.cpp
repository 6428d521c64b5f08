// delva pick PROFILE --trace N --sample S --channel C --code K [--note TEXT]:
// adds one pick to PROFILE.picks.csv and prints the stored line.
#include "CliCommand.h"

#include "CDELVA_App.h"
#include "FormatExport.h"
#include "OperatorUi.h"
#include "PickFile.h"
#include "ProfileArgs.h"
#include "ProfileGeoref.h"

#include <cstdio>
#include <filesystem>

namespace {

// Implements delva pick. runPick checks the arguments, starts the application with a quiet user
// interface so it can read the operator's settings, and opens the stored profile. It then checks
// that the pick lies within the chosen channel, places the pick using the profile's georeference
// and a wave velocity, and appends it by reading the whole picks file, adding one entry and
// writing the file back. Every failure before the write leaves the picks file untouched. The
// stored line is printed only after a successful write.
const char* const kUsage =
    "delva pick PROFILE --trace N --sample S --channel C --code K [--note TEXT]   add a pick to PROFILE.picks.csv";

// Messages go to standard error and every question is answered no, so the command never waits for
// input.
struct QuietUi final : OperatorUi {
    void message(const std::string& text, const std::string&, Icon) override
    {
        std::fprintf(stderr, "delva pick: %s\n", text.c_str());
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

int usage(const std::string& why)
{
    std::fprintf(stderr, "delva pick: %s\nUsage: %s\n", why.c_str(), kUsage);
    return 2;
}

// Rejects control bytes below 0x20 and DEL, so a tab or line break cannot split a stored line.
// Bytes from 0x80 upward pass, so UTF-8 text is kept.
bool plainText(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

int runPick(const std::vector<std::string>& args)
{
    std::string profile, code, note;
    // -1 marks an option not given. Every accepted value is at least 0, so a negative value here
    // means the option is missing.
    long trace = -1, sample = -1, channel = -1;
    double velocity = 0.1;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        // With no value left, it returns false without moving i. Otherwise it consumes the value
        // whether or not it parses.
        auto intOption = [&](long& v, long lo, long hi) {
            return hasValue && profileargs::parseInt(args[++i], lo, hi, v);
        };
        if (a == "--trace") {
            if (!intOption(trace, 1, 2147483647L))
                return usage("--trace takes a trace number from 1");
        } else if (a == "--sample") {
            if (!intOption(sample, 0, 65535))
                return usage("--sample takes a sample from 0");
        } else if (a == "--channel") {
            if (!intOption(channel, 0, 255))
                return usage("--channel takes a channel from 0");
        } else if (a == "--velocity") {
            // The range is checked after parsing, so both 0 and 0.31 fail.
            if (!hasValue || !profileargs::parseDouble(args[++i], velocity) || velocity <= 0 || velocity > 0.3)
                return usage("--velocity takes metres per nanosecond, above 0 and at most 0.3");
        } else if (a == "--code") {
            if (!hasValue)
                return usage("--code needs a feature code");
            code = args[++i];
        } else if (a == "--note") {
            if (!hasValue)
                return usage("--note needs a text");
            note = args[++i];
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option: " + a);
        } else if (profile.empty()) {
            profile = a;
        } else {
            return usage("only one profile");
        }
    }
    if (profile.empty())
        return usage("a profile is needed (FOLDER/PROFILE, or any of its .rd3 or .rad files)");
    // These ranges are general limits only; they are checked against the real profile once it is
    // open.
    if (trace < 0 || sample < 0 || channel < 0 || code.empty())
        return usage("--trace, --sample, --channel and --code are needed");
    if (!plainText(code) || !plainText(note) || code.size() > PickFile::kTextMax || note.size() > PickFile::kTextMax)
        return usage("the code and the note are one line of at most 1000 bytes each");

    QuietUi ui;
    CDELVA_App app(ui);
    if (!app.InitInstance())
        return 1;

    CProfileSet set;
    const std::string channelFile = profileargs::channelFileOf(profile);
    if (set.OpenExisting(channelFile) != 0) {
        std::fprintf(stderr, "delva pick: Open Files Error: %s is not a complete stored profile\n", channelFile.c_str());
        return 1;
    }
    // Until now channel was only bounded by 255. With 4 opened channels, only 0 to 3 pass.
    if (channel >= long(set.profiles.size())) {
        std::fprintf(stderr, "delva pick: the profile has channels 0 to %zu\n", set.profiles.size() - 1);
        return 1;
    }
    const CProfile& ch = *set.profiles[std::size_t(channel)];
    // Traces count from 1, so the last trace equals tracesStored and is allowed. Samples count
    // from 0, so a sample must be below samples.
    if (trace > ch.tracesStored) {
        std::fprintf(stderr, "delva pick: channel %ld has traces 1 to %d\n", channel, ch.tracesStored);
        return 1;
    }
    if (sample >= ch.samples) {
        std::fprintf(stderr, "delva pick: a trace has samples 0 to %d\n", ch.samples - 1);
        return 1;
    }
    ArrayGeometrySettings geometry; // the operator's element spacing
    geometry.read(app.store());
    // The channel order comes from the settings the application loaded.
    const ProfileGeoref geo = GeorefOfProfile(set, &app.channelOrder(), geometry);

    Pick p;
    p.trace = int(trace);
    p.sample = int(sample);
    p.channel = int(channel);
    p.code = code;
    p.note = note;
    // Fills in the rest of p from ch, geo and velocity before it is stored and printed.
    PlacePickInProfile(p, ch, geo, velocity);

    PickFile file;
    const std::string path = PickFile::pathOf(set.profileFile(""));
    // The file is read first so earlier picks survive when the whole list is written back. A
    // damaged file stops the command here instead of being overwritten.
    if (!file.read(path)) {
        std::fprintf(stderr, "delva pick: %s; nothing was added\n", file.error.c_str());
        return 1;
    }
    // The new pick goes after all existing ones.
    file.picks.push_back(p);
    if (!file.write(path)) {
        std::fprintf(stderr, "delva pick: cannot write %s; the file is unchanged\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", PickFile::formatLine(p).c_str());
    return 0;
}

const char* const kHelp =
    "Adds one pick (an object seen in the radargram) to PROFILE.picks.csv beside the\n"
    "profile and prints the line stored. The position is that of the channel's\n"
    "midpoint at that trace, interpolated from the profile's trace positions.\n"
    "\n"
    "Arguments:\n"
    "  PROFILE         FOLDER/PROFILE, or any channel's .rd3 or .rad of the profile\n"
    "  --trace N       trace number, from 1\n"
    "  --sample S      sample in the trace, from 0 (time = S x sample interval)\n"
    "  --channel C     channel, from 0 (the nnn of PROFILE_Annn)\n"
    "  --code K        feature code (for example a name from FCODES.TXT)\n"
    "  --note TEXT     free text (default empty)\n"
    "  --velocity V    wave velocity for the depth, m/ns (default 0.1)\n"
    "  --help, -h      this text\n"
    "\n"
    "Prints the stored CSV line. Exit codes: 0 added; 1 the profile cannot be read,\n"
    "the pick lies outside it, or the picks file is damaged or cannot be written\n"
    "(it is then unchanged); 2 bad arguments.\n";

// The call runs when this constant is initialised; the bool is never read.
const bool registered = registerCliCommand({"pick", kUsage, runPick, kHelp});

} // namespace
