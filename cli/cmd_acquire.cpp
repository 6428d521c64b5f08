// delva acquire: one whole profile without a window, through the same
// measurement document as the GUI. Alerts go to standard error; the summary
// goes to standard output, one "key: value" per line.
#include "CliCommand.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CliAdapterChoice.h"
#include "MeasurementSession.h"
#include "MeasurementUi.h"
#include "OperatorUi.h"
#include "SlicingExportHook.h"
#include "QcRecordHook.h"
#include "GpsHealth.h"
#include "SurveyHealthFeed.h"
#include "SimFaultOption.h"
#include "SurveySceneOption.h"
#include "ThreadMessages.h"
#include "LocalCentreFile.h"
#include "NumberText.h"
#include "PositioningSystem.h"
#include "SimulatedUnitDefaults.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <functional>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Stop requests by signal: the first starts the normal stop, a second one
// ends whatever the stop is waiting for.
std::atomic<int> g_signals{0};
// The handler only increments an atomic counter. The main loop, the end-position wait and the
// centre search each compare that count with the value they last acted on.
extern "C" void onSignal(int) { g_signals.fetch_add(1); }

// Printed after the reason by usage(), and on its own by the --help branch of runAcquire.
const char* const kUsage =
    "delva acquire [--interface IF | --simulator] [--project DIR] [--name PROFILE] [--traces N | --seconds S]\n"
    "              [--trigger distance|time|keyboard] [--antenna I] [--wheel I] [--missed-traces] [--marker-every N]\n"
    "              [--gps PATH [--centre LAT LON ALT | --centre here]] [--end-wait S]\n"
    "              [--sim-fault KIND:CH[,KIND:CH...]]\n"
    "              [--scene FILE [--scene-profile NAME] [--scene-start UNIX_SECONDS|@FILE]]";

// Operator messages from the application go to standard error. ask() always answers no, so nothing
// waits for input.
struct TerminalUi final : OperatorUi {
    void message(const std::string& text, const std::string&, Icon) override
    {
        std::fprintf(stderr, "delva acquire: %s\n", text.c_str());
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// No dialogs: every window becomes a line on standard error, questions take
// their default button.
struct TerminalMeasurementUi final : MeasurementUi {
    // How long a waiting alert may wait, in 200 ms ticks.
    int waitTicks = 150;
    // Signals already answered (by starting the stop); any further one ends
    // a wait.
    int signalsSeen = 0;
    // Alerts never block; each one becomes a single prefixed line on standard error.
    void alert(const std::string& text) override { std::fprintf(stderr, "delva acquire: %s\n", text.c_str()); }
    bool question(const std::string& text, const std::string& q) override
    {
        // The line shows the question and the answer it got, so a log shows what was declined.
        std::fprintf(stderr, "delva acquire: %s %s -> NO\n", text.c_str(), q.c_str());
        return false;
    }
    // Polls tick() every 200 ms, for at most waitTicks polls. The default of 150 polls is 30 s. It
    // returns Ok as soon as tick() reports true, Closed on a signal not yet counted, and Cancelled
    // when the polls run out.
    WaitResult waitingAlert(const std::string& text, const std::function<bool()>& tick) override
    {
        std::fprintf(stderr, "delva acquire: %s\n", text.c_str());
        // A signal not yet answered ends the wait, as the remote stop button
        // ends the window's alert.
        for (int i = 0; i < waitTicks; ++i) {
            // signalsSeen is the count when the stop began, so the signal that started the stop
            // does not also end this wait.
            if (g_signals.load() != signalsSeen) {
                std::fprintf(stderr, "delva acquire: waiting ended by a signal\n");
                return WaitResult::Closed;
            }
            if (tick && tick())
                return WaitResult::Ok;
            std::this_thread::sleep_for(200ms);
        }
        // waitTicks * 0.2 is the time waited in seconds: 50 polls print 10 s.
        std::fprintf(stderr, "delva acquire: no position after %.0f s\n", waitTicks * 0.2);
        return WaitResult::Cancelled;
    }
    void waitingProgress(const std::string& text) override
    {
        // A line when the picture changes, else one every five seconds.
        const auto cut = text.find(" Waited ");
        // The text after " Waited " changes on every call, so only the part before it is compared.
        // When " Waited " is absent, find returns npos and the whole text is compared.
        const std::string what = text.substr(0, cut);
        const auto now = Clock::now();
        if (what == m_lastProgress && now - m_lastProgressAt < 5s)
            return;
        m_lastProgress = what;
        m_lastProgressAt = now;
        std::fprintf(stderr, "delva acquire: %s\n", text.c_str());
    }
    // Always answers Force Stop, so an unattended run never waits for an operator at the stop.
    StopChoice stopPositionAlert(const std::string& reason, const std::function<bool()>&) override
    {
        std::fprintf(stderr, "delva acquire: Could not read proper end-position! %s -> Force Stop\n", reason.c_str());
        return StopChoice::ForceStop;
    }
    // Accepts every new-profile prompt without calling the function it is given.
    bool newProfile(const std::string&, const std::string&, const std::function<void()>&) override { return true; }
    void errorBox(const std::string& text, const std::string& caption) override
    {
        std::fprintf(stderr, "delva acquire: %s: %s\n", caption.c_str(), text.c_str());
    }
    // No sound on a terminal.
    void beep(int, int) override {}

private:
    std::string m_lastProgress;
    Clock::time_point m_lastProgressAt{};
};

// Accepts a word only if all of it is a base-10 number inside [lo, hi]. "12x", an empty word, and
// values that overflow long (errno set by strtol) are refused. out is left unchanged on failure.
// strtol skips leading white space, so " 12" passes.
bool parseInt(const std::string& s, long lo, long hi, long& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || errno != 0 || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// Exit status 2 means bad options, as the help text lists.
int usage(const char* why)
{
    std::fprintf(stderr, "delva acquire: %s\nUsage: %s\n", why, kUsage);
    return 2;
}

// A profile name becomes part of file names: no folders, nothing hidden.
bool safeProfileName(const std::string& n)
{
    // "P_01.a" passes. "../x" fails on '/', ".x" and "-x" fail on their first character, and any
    // name over 200 characters fails.
    if (n.empty() || n.size() > 200 || n[0] == '.' || n[0] == '-')
        return false;
    return std::all_of(n.begin(), n.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-' || c == '.';
    });
}

// The project of a folder: its one project file, else the folder's name.
// Several project files leave it open unless one carries the folder's name.
// `why` says where the name came from, or why there is none.
std::string projectNameForFolder(const fs::path& dir, std::string& why)
{
    // Only regular files with the extension ".delva" count, and the name kept is the file's stem.
    // If the folder cannot be read, ec ends the loop and the list stays empty.
    std::vector<std::string> projects;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ".delva" && e.is_regular_file(ec))
            projects.push_back(e.path().stem().string());
    // Sorted, so the message about several project files lists them in a stable order.
    std::sort(projects.begin(), projects.end());
    const fs::path d = dir.lexically_normal();
    // A path ending in a separator has an empty filename, so the parent's name is used instead:
    // "work/proj/" gives "proj".
    const std::string folderName = d.filename().empty() ? d.parent_path().filename().string()
                                                        : d.filename().string();
    if (projects.size() == 1) {
        why = "from " + projects[0] + ".delva in " + dir.string();
        return projects[0];
    }
    if (projects.empty()) {
        why = "from the folder's name; " + dir.string() + " holds no project file";
        // A folder whose name comes out empty falls back to a fixed profile name.
        return folderName.empty() ? "Profile_" : folderName;
    }
    if (std::find(projects.begin(), projects.end(), folderName) != projects.end()) {
        why = "from " + folderName + ".delva, named like the folder, among several project files";
        return folderName;
    }
    why = dir.string() + " holds several project files (";
    for (std::size_t i = 0; i < projects.size(); ++i)
        why += (i ? ", " : "") + projects[i] + ".delva";
    why += "): keep one there, or measure into a folder of its own";
    // An empty name tells runAcquire to refuse the run; why then holds the list of project files
    // found.
    return {};
}

// A coordinate from the command line: the whole word is one number ('.'
// decimals whatever the locale), inside [lo, hi].
bool parseCoordinate(const std::string& s, double lo, double hi, double& out)
{
    const char* p = s.data();
    const char* end = p + s.size();
    double v = 0;
    // numtext::parse advances p past the number, so p != end refuses trailing text such as
    // "45.5N". isfinite refuses infinities before the range check.
    if (!numtext::parse(p, end, v) || p != end || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// The local coordinate centre from --centre: given, or the first fix of the
// legal quality ("here"). Stored in the project folder as the GPS Parameters
// dialog stores it; a centre already stored there is never replaced.
bool settleCentre(PositioningSystem& positioning, const fs::path& file, bool here, const LocalCentre& given)
{
    // A valid centre already in the file wins. An explicit --centre must agree with it, while
    // --centre here simply adopts it. Only when the file has no centre is a new one written and
    // then read back.
    LocalCentre stored;
    if (localcentre::Read(file.string(), stored) && stored.isSet()) {
        // Agreement means within 1e-9 degrees of latitude and longitude and 1e-6 m of altitude.
        // Any larger difference refuses the run rather than replacing the stored centre.
        if (!here && (std::fabs(stored.latitude - given.latitude) > 1e-9 ||
                      std::fabs(stored.longitude - given.longitude) > 1e-9 ||
                      std::fabs(stored.altitude - given.altitude) > 1e-6)) {
            std::fprintf(stderr,
                         "delva acquire: the project's local coordinate centre is already %s (in %s); a project keeps "
                         "its centre. Leave out --centre, or measure into another project folder.\n",
                         localcentre::Format(stored).c_str(), file.c_str());
            return false;
        }
        positioning.gps().setCentre(stored);
        std::fprintf(stderr, "delva acquire: local coordinate centre %s, already stored in %s\n",
                     localcentre::Format(stored).c_str(), file.c_str());
        return true;
    }
    LocalCentre c = given;
    if (here) {
        std::fprintf(stderr, "delva acquire: waiting for the first GPS fix of the required quality for the local "
                             "coordinate centre (at most 60 s)...\n");
        bool found = false;
        // At most 600 polls of 100 ms, which is the 60 s the message promises. Any signal ends the
        // search early, which is why the handlers are installed before settleCentre is called.
        for (int i = 0; i < 600 && !found && g_signals.load() == 0; ++i) {
            {
                GpsShared& g = positioning.gps();
                // The fix is read under the GPS lock, so quality, latitude, longitude and altitude
                // all come from the same state.
                std::lock_guard lock(g.lock);
                // A fix at exactly 0,0 is not taken, even when its quality is legal.
                if (g.isLegalLocked(g.state.fixQuality) && (g.state.latitude != 0 || g.state.longitude != 0)) {
                    c = {g.state.latitude, g.state.longitude, g.state.altitude};
                    found = true;
                }
            }
            if (!found)
                std::this_thread::sleep_for(100ms);
        }
        if (!found) {
            std::fprintf(stderr, "delva acquire: no GPS fix of the required quality came, so --centre here found no "
                                 "centre. Check the receiver, or give the centre with --centre LAT LON ALT.\n");
            return false;
        }
    }
    // AlreadyExists is treated like Written. Either way the file is read back below, so whatever
    // it holds is what gets applied.
    switch (localcentre::Create(file.string(), c)) {
    case localcentre::CreateResult::Written:
    case localcentre::CreateResult::AlreadyExists: break;
    default:
        std::fprintf(stderr, "delva acquire: the local coordinate centre cannot be stored in %s\n", file.c_str());
        return false;
    }
    LocalCentre back;
    // Reading back makes the centre in use exactly the one the file stores, which is the one later
    // runs in this project will read.
    if (!localcentre::Read(file.string(), back) || !back.isSet()) {
        std::fprintf(stderr, "delva acquire: the local coordinate centre cannot be read back from %s\n", file.c_str());
        return false;
    }
    positioning.gps().setCentre(back);
    std::fprintf(stderr, "delva acquire: local coordinate centre %s%s, stored in %s\n",
                 localcentre::Format(back).c_str(), here ? " taken from the first GPS fix" : "", file.c_str());
    return true;
}

// Parses and cross-checks the options, starts the application, and sets up the session, GPS,
// exports and QC record. It then runs the message loop on this thread until the measurement stops.
// Finally it reads the stored profile back from disk for the summary on standard output. Returns
// 0, 1, 2 or 3, as kHelp lists.
int runAcquire(const std::vector<std::string>& args)
{
    std::string iface, project, name, trigger, gpsPort;
    std::vector<ChannelFaultOption> simFaults;
    SurveySceneOption scene;
    bool simulator = false, missed = false, centreGiven = false, centreHere = false;
    LocalCentre centre;
    long traces = 0, antenna = -1, wheel = -1, markerEvery = 0;
    double seconds = 0, endWait = 10;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The value check is made once for every option that takes a value, so each args[++i]
        // below stays inside args.
        const bool hasValue = i + 1 < args.size();
        if (a == "--simulator")
            simulator = true;
        else if (a == "--missed-traces")
            missed = true;
        else if (a == "--help" || a == "-h") {
            std::printf("Usage: %s\n", kUsage);
            return 0;
        } else if (!hasValue)
            return usage(("missing value or unknown option: " + a).c_str());
        else if (a == "--interface")
            iface = args[++i];
        else if (a == "--project")
            project = args[++i];
        else if (a == "--name")
            name = args[++i];
        else if (a == "--gps")
            gpsPort = args[++i];
        else if (a == "--sim-fault") {
            std::string why;
            if (!parseSimFaultOption(args[++i], simFaults, why))
                return usage(("--sim-fault: " + why).c_str());
        } else if (SurveySceneOption::isOption(a)) {
            std::string why;
            if (!scene.take(a, args[++i], why))
                return usage(why.c_str());
        } else if (a == "--centre") {
            centreGiven = true;
            // "here" uses one word. Otherwise three numbers must follow, so i + 3 must still index
            // into args, and each number is checked against its own range.
            if (args[i + 1] == "here") {
                centreHere = true;
                ++i;
            } else if (i + 3 >= args.size() || !parseCoordinate(args[i + 1], -90, 90, centre.latitude) ||
                       !parseCoordinate(args[i + 2], -180, 180, centre.longitude) ||
                       !parseCoordinate(args[i + 3], -12000, 100000, centre.altitude) || !centre.isSet()) {
                return usage("--centre takes LAT LON ALT (degrees, degrees, metres; '.' decimals) or here");
            } else {
                // Skips the three numbers; the loop's ++i then moves past the last of them.
                i += 3;
            }
        } else if (a == "--trigger")
            trigger = args[++i];
        else if (a == "--traces") {
            if (!parseInt(args[++i], 1, 100000000, traces))
                return usage("--traces takes a whole number of traces above 0");
        } else if (a == "--seconds") {
            char* end = nullptr;
            // The whole word must be the number. !(seconds > 0) also refuses NaN, which fails
            // every comparison.
            seconds = std::strtod(args[++i].c_str(), &end);
            if (*end != '\0' || !(seconds > 0) || seconds > 1e7)
                return usage("--seconds takes a number of seconds above 0");
        } else if (a == "--end-wait") {
            char* end = nullptr;
            endWait = std::strtod(args[++i].c_str(), &end);
            // 0 is allowed here: with a GPS, the stop then polls zero times and its wait ends as
            // cancelled straight away.
            if (*end != '\0' || !(endWait >= 0) || endWait > 3600)
                return usage("--end-wait takes a number of seconds from 0 to 3600");
        } else if (a == "--antenna") {
            // These bounds are the compile-time maxima. The parameter file's real antenna and
            // wheel counts are checked once InitInstance has succeeded.
            if (!parseInt(args[++i], 0, kMaxAntennas - 1, antenna))
                return usage("--antenna takes an antenna index");
        } else if (a == "--wheel") {
            if (!parseInt(args[++i], 0, kMaxWheels - 1, wheel))
                return usage("--wheel takes a wheel index");
        } else if (a == "--marker-every") {
            if (!parseInt(args[++i], 1, 100000000, markerEvery))
                return usage("--marker-every takes a whole number of traces above 0");
        } else
            return usage(("unknown option: " + a).c_str());
    }
    // The combinations are checked only after every option has been read, so the order of the
    // options on the command line does not matter.
    if (simulator && !iface.empty())
        return usage("--interface and --simulator exclude each other");
    if (!simFaults.empty() && !simulator)
        return usage("--sim-fault needs --simulator");
    if (std::string why; !scene.check(why))
        return usage(why.c_str());
    if (scene.given() && !simulator)
        return usage("--scene needs --simulator");
    if (traces > 0 && seconds > 0)
        return usage("--traces and --seconds exclude each other");
    if (!name.empty() && !safeProfileName(name))
        return usage("--name takes a plain file name (letters, digits, '_', '-', '.')");
    // -1 keeps the trigger source the parameter file already has.
    int triggerSource = -1;
    if (trigger == "distance")
        triggerSource = TriggerDistance;
    else if (trigger == "time")
        triggerSource = TriggerTime;
    else if (trigger == "keyboard")
        triggerSource = TriggerKeyboard;
    else if (!trigger.empty())
        return usage("--trigger takes distance, time or keyboard");

    TerminalUi ui;
    CDELVA_App app(ui);
    if (!app.InitInstance())
        return 1;
    ParameterFile& pf = app.parameters();
    if (antenna >= 0) {
        // For example, --antenna 3 with a file of 2 antennas is refused with exit status 2, and
        // the file's choice is not touched.
        if (antenna >= pf.antennaCount)
            return usage(("--antenna: the parameter file has " + std::to_string(pf.antennaCount) + " antennas").c_str());
        pf.selectedAntenna = std::uint8_t(antenna);
    }
    if (wheel >= 0) {
        if (wheel >= pf.wheelCount)
            return usage(("--wheel: the parameter file has " + std::to_string(pf.wheelCount) + " wheels").c_str());
        pf.selectedWheel = std::uint8_t(wheel);
    }
    if (triggerSource >= 0)
        pf.triggerSource = std::uint8_t(triggerSource);
    if (missed)
        app.settings().missedTracesMode = 1;
    // A project folder that does not exist ends the run with status 1, not 2.
    if (!project.empty()) {
        std::error_code ec;
        const fs::path dir = fs::absolute(project, ec);
        if (ec || !fs::is_directory(dir, ec)) {
            std::fprintf(stderr, "delva acquire: the project folder %s does not exist\n", project.c_str());
            return 1;
        }
        // The profiles are stored in this folder and named after its project. Both settings
        // replace the ones the application started with.
        app.settings().currentDir = dir.string();
        // The folder's own project names the profiles, never the window
        // program's last one.
        std::string why;
        const std::string projectName = projectNameForFolder(dir, why);
        if (projectName.empty()) {
            std::fprintf(stderr, "delva acquire: %s\n", why.c_str());
            return 1;
        }
        app.settings().defaultFileName = projectName;
        std::fprintf(stderr, "delva acquire: project %s (%s)\n", projectName.c_str(), why.c_str());
    }

    // Declared before the session, whose document holds its position source.
    PositioningSystem positioning;
    TerminalMeasurementUi mui;
    // The session is built here, after positioning and mui, so it is destroyed before them.
    MeasurementSession session(app, mui, MeasurementSession::Ring::Measuring);
    if (!chooseCliAdapter(session.unit(), simulator, iface, "delva acquire"))
        return 1;
    // simulator() is non-null only when the built-in simulator was chosen. Faults and the scene
    // are applied only then, and both options already require --simulator.
    if (KaldorSimulator* sim = session.unit().simulator()) {
        applySimFaults(*sim, simFaults);
        scene.apply(*sim);
    }
    CDELVA_Doc& doc = session.doc();
    QueuedPoster& poster = session.poster();
    // GPS positioning as stored in the settings, or the receiver named by --gps.
    PositioningSettings pos;
    pos.read(app.store());
    // --gps overrides the stored positioning settings: GPS on, total station off, reading from the
    // given device.
    if (!gpsPort.empty()) {
        pos.gpsOnOff = 1;
        pos.totalStation = 0;
        pos.gps.device = gpsPort;
    }
    const bool gpsOn = pos.gpsOnOff == 1 && pos.totalStation != 1;
    // --centre without GPS is a usage error (status 2) and is reported before anything about GPS
    // is set up.
    if (centreGiven && !gpsOn)
        return usage("--centre needs GPS positioning (--gps PATH, or GPS chosen in the positioning settings)");
    if (gpsOn) {
        const fs::path centreFile = fs::path(app.currentDir()) / localcentre::kFileName;
        // Fixes are written into the document's position store, and the document takes the GPS
        // source as its position source.
        positioning.gpsSource().setPositionWriter(&doc.profiles().positions);
        // Any centre already in the project's file is loaded before positioning is applied.
        // settleCentre may then confirm it or set a new one.
        positioning.loadCentre(centreFile.string());
        if (!positioning.ApplyPositioning(pos))
            std::fprintf(stderr, "delva acquire: GPS: %s\n", positioning.port().lastError().c_str());
        doc.setPositionSource(&positioning.gpsSource());
        // Installed this early so that SIGINT or SIGTERM can cut short the centre search of
        // --centre here.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        if (centreGiven && !settleCentre(positioning, centreFile, centreHere, centre))
            return 1;
        // A GPS run never starts without a centre, whether it came from the file or from --centre.
        if (!positioning.gps().centreCopy().isSet()) {
            std::fprintf(stderr,
                         "delva acquire: GPS positioning needs the local coordinate centre, and %s holds none. Give "
                         "it with --centre LAT LON ALT, or take the first GPS fix with --centre here.\n",
                         centreFile.c_str());
            return 1;
        }
    }
    // On the built-in simulator a first run with never-calibrated settings
    // measures with the simulated wheel and a searched time zero.
    if (session.unit().simulatorListed()) {
        // Registered now and run by the document when the measurement starts. It captures app and
        // session by reference, and both live until runAcquire returns.
        doc.setStartPreparation([&app, &session] {
            session.simulateConfiguredArray();
            const SimulatedUnitDefaults r = ApplySimulatedUnitDefaults(
                app, [&session](MeasurementUi& ui) { return session.traceTestUnit(ui); },
                session.simulatedCountsPerMetre());
            // An empty text means nothing was changed, so nothing is printed.
            if (!r.text.empty())
                std::fprintf(stderr, "delva acquire: %s\n", r.text.c_str());
        });
    }
    // traces and markerEvery stay 0 when their options are not given.
    doc.setTraceLimit(int(traces));
    doc.setMarkerEvery(int(markerEvery));
    // The files for the slicing program after the stop, reported for the
    // device that positioned the profile (only a GPS can be attached here).
    const bool gpsAttached = pos.gpsOnOff == 1 && pos.totalStation != 1;
    int exportErrors = 0;
    // The callback adds up the error count of each export result. A nonzero total makes the exit
    // status 3 once the profile itself is stored.
    InstallSlicingExportAtStop(
        app, doc, mui, [gpsAttached] { return gpsAttached ? SlicingPositioning::Gps : SlicingPositioning::None; },
        [&exportErrors](const SlicingExportResult& r) { exportErrors += r.errors; });
    // The channels' and the receiver's health as the traces come, for the
    // alarm log of the record.
    SurveyHealthFeed health(doc, app.store());
    // The receiver's health is sampled with the steady clock on each health tick.
    if (gpsAttached)
        health.setGpsSource([&positioning] { return GpsHealthOf(positioning.gps(), Clock::now()); });
    // The same alarm log feeds the record written at the stop and the record kept while measuring.
    const auto alarms = [&health] { return health.alarmLog(); };
    // badChannels stays -1 unless the record callback runs, and -1 leaves bad_channels and
    // gps_fixes out of the summary.
    int badChannels = -1;
    std::uint64_t gpsFixes = 0;
    InstallQcRecordAtStop(
        app, doc, mui, [gpsAttached] { return gpsAttached; },
        [&badChannels, &gpsFixes](const QcRecord& r) {
            badChannels = r.badChannels();
            gpsFixes = r.positions;
        },
        alarms);

    // Connecting comes before the start; if the unit does not answer, the run ends with status 1
    // before anything is stored.
    if (!doc.ConnectUnit(true)) {
        std::fprintf(stderr, "delva acquire: the control unit does not answer\n");
        return 1;
    }
    // Without a GPS, the handlers go in only once the unit answers, so an earlier Ctrl-C ends the
    // program the default way. With a GPS they are already installed.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!doc.OnStart(name)) {
        std::fprintf(stderr, "delva acquire: the measurement did not start\n");
        return 1;
    }
    // The name is read back because, without --name, the document picks the project's next free
    // name.
    const std::string profileName = doc.profileName();
    std::fprintf(stderr, "delva acquire: measuring %s in %s\n", profileName.c_str(), app.currentDir().c_str());

    QcRecordWhileMeasuring qcWhileMeasuring(app, doc);
    qcWhileMeasuring.setAlarmSource(alarms);
    std::size_t alarmsTold = 0;
    // alarmsTold counts the log entries already printed, so each call prints only the entries
    // added since the last one.
    const auto tellAlarms = [&health, &alarmsTold] {
        const auto& log = health.health().alarmLog();
        for (; alarmsTold < log.size(); ++alarmsTold) {
            const QcAlarm& a = log[alarmsTold];
            const std::string where = a.channel >= 0 ? " on channel " + std::to_string(a.channel) : std::string();
            std::fprintf(stderr, "delva acquire: alarm %s%s %s at trace %lld\n", a.kind.c_str(), where.c_str(),
                         a.active ? "began" : "ended", (long long)a.trace);
        }
    };
    const auto started = Clock::now();
    // Two schedules: every 100 ms a link tick (and, with the keyboard trigger, a trigger), and
    // every 400 ms a storing pass with the health and QC ticks. Deadlines advance by fixed steps,
    // so a late pass does not shift the later ones.
    auto nextTick = started, nextStore = started + 400ms;
    bool stopped = false;
    while (doc.measuring()) {
        ThreadMessage m;
        // The wait for a message ends at the nearer deadline, and is at least 1 ms. With 30 ms to
        // the next tick it blocks for up to 30 ms. With a deadline already past, it waits 1 ms
        // rather than a negative time.
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(nextTick, nextStore) - Clock::now());
        if (poster.take(m, int(std::max<long>(1, wait.count()))))
            doc.HandleMessage(m.id, m.wParam, m.lParam);
        const auto now = Clock::now();
        if (now >= nextTick) {
            nextTick += 100ms;
            doc.LinkTick();
            if (pf.triggerSource == TriggerKeyboard)
                doc.KeyboardTrigger(); // the operator's Enter, ten times a second
        }
        if (now >= nextStore) {
            nextStore += 400ms;
            // Checked again because a message handled above may already have ended the
            // measurement.
            if (doc.measuring())
                doc.StoringPass();
            health.tick();
            tellAlarms();
            qcWhileMeasuring.tick();
        }
        // seconds is 0 without --seconds, so timeUp is then always false.
        const bool timeUp = seconds > 0 && now - started >= std::chrono::duration<double>(seconds);
        const int signals = g_signals.load();
        // Any signal, the trace limit or the time limit starts the one normal stop. The loop
        // breaks right after, so OnStop runs only once.
        if (doc.measuring() && (signals != 0 || doc.traceLimitReached() || timeUp)) {
            if (timeUp && traces == 0) {
                // The profile lasts the time asked for: what comes while the
                // stop waits for its position is not kept.
                std::lock_guard lock(doc.shared().bufferLock);
                const auto& ps = doc.profiles().profiles;
                // The limit is frozen at what the first profile has received, and at least 1. With
                // 523 received, traces arriving during the end wait are not kept. bufferLock keeps
                // the count from being read while it is being updated.
                doc.setTraceLimit(std::max(1, ps.empty() ? 1 : ps.front()->tracesReceived));
            }
            // endWait seconds become 200 ms polls for waitingAlert: 10 s gives 50, and 1.5 s gives
            // 7.5, which rounds to 8.
            mui.waitTicks = int(std::lround(endWait * 5));
            // Records the signals already answered by this stop, so only a further signal ends the
            // end-position wait.
            mui.signalsSeen = signals;
            // OnStop's result decides, further down, whether the exit status can be 0.
            stopped = doc.OnStop();
            break;
        }
    }
    // The default handlers come back, so a signal after the stop ends the program as usual.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Prints the alarms logged during the stop, which no storing pass reported.
    tellAlarms();

    // What is on disk now, read back as any reader would.
    CProfileSet stored;
    // The stored profile is opened through its channel 0 file, as a reader of the project folder
    // would open it.
    const std::string channel0 = (fs::path(app.currentDir()) / (profileName + "_A000.rd3")).string();
    std::string traceText = "0";
    int channels = 0;
    // If the profile cannot be opened, channels stays 0 and traces is printed as "0".
    if (stored.OpenExisting(channel0) == 0) {
        channels = int(stored.profiles.size());
        traceText.clear();
        bool same = true;
        for (const auto& p : stored.profiles)
            same = same && p->tracesStored == stored.profiles.front()->tracesStored;
        // Equal counts on every channel print one number; otherwise every channel's count is
        // printed, separated by commas. So 100 on all channels gives "100", and unequal ones give
        // "100,98,100".
        for (const auto& p : stored.profiles) {
            traceText += (traceText.empty() ? "" : ",") + std::to_string(p->tracesStored);
            if (same)
                break;
        }
    }
    const AcquisitionStats s = doc.stats();
    std::printf("profile: %s\n", (fs::path(app.currentDir()) / profileName).string().c_str());
    std::printf("channels: %d\n", channels);
    std::printf("traces: %s\n", traceText.c_str());
    std::printf("filler_traces: %llu\n", (unsigned long long)s.fillerTraces);
    std::printf("lost_messages: %llu\n", (unsigned long long)s.lostMessages);
    std::printf("kernel_drops: %llu\n", (unsigned long long)s.kernelDrops);
    std::printf("dropped_traces: %llu\n", (unsigned long long)s.droppedTraces);
    std::printf("sequence_gaps: %llu\n", (unsigned long long)s.sequenceGaps);
    std::printf("ignored_traces: %llu\n", (unsigned long long)s.ignoredTraces);
    std::printf("lost_trace_numbers: %llu\n", (unsigned long long)s.lostTraceNumbers);
    std::printf("unplaced_traces: %llu\n", (unsigned long long)s.unplacedTraces);
    std::printf("stream_end: %s\n", s.streamEnded ? "read" : "not read");
    std::printf("errors: %d\n", s.errors);
    std::printf("export_errors: %d\n", exportErrors);
    if (badChannels >= 0)
        std::printf("bad_channels: %d\n", badChannels);
    // gps_fixes comes from the record, so it is printed only when GPS is attached and the record
    // callback ran.
    if (gpsAttached && badChannels >= 0)
        std::printf("gps_fixes: %llu\n", (unsigned long long)gpsFixes);
    if (gpsAttached)
        std::printf("gps_rejected: %llu\n", (unsigned long long)positioning.gpsSource().rejectedFixes());
    if (gpsAttached) {
        const char* end = "none";
        // Reports how the document got the profile's end position; None leaves "none".
        switch (doc.endPosition()) {
        case CDELVA_Doc::EndPosition::Measured: end = "measured"; break;
        case CDELVA_Doc::EndPosition::Computed: end = "computed"; break;
        case CDELVA_Doc::EndPosition::LastFix: end = "last-fix"; break;
        case CDELVA_Doc::EndPosition::None: break;
        }
        std::printf("end_position: %s\n", end);
    }
    // Flushed before the error text goes to standard error, so the summary is complete even when
    // the run ends with status 1.
    std::fflush(stdout);
    // The order decides the status: a document error gives 1 and comes first, then a stop that did
    // not succeed gives 1, then export errors give 3.
    if (doc.lastError() != 0) {
        std::fprintf(stderr, "delva acquire: %s\n", doc.lastErrorText().c_str());
        return 1;
    }
    if (!stopped)
        return 1;
    // The profile is whole, but the files for the slicing program are not.
    return exportErrors != 0 ? 3 : 0;
}

// The full help that `delva acquire --help` and `delva help acquire` print after the usage line.
const char* const kHelp =
    "Records one profile with the control unit: connects, uploads the channel\n"
    "configuration and the parameter set from the settings folder, stores every trace\n"
    "of every channel, stops, writes the files for the slicing program and prints a\n"
    "summary. SIGINT or SIGTERM stops the measurement cleanly, reading the stop\n"
    "position first when a GPS is attached; a second signal ends that wait and\n"
    "the end is computed from the wheel.\n"
    "\n"
    "Options:\n"
    "  --interface IF     the network interface the control unit is cabled to (as `ip link`\n"
    "                     names it). Default: the adapter chosen last. Capturing needs\n"
    "                     CAP_NET_RAW (the package sets it).\n"
    "  --simulator        the built-in simulated control unit instead of a cable\n"
    "  --project DIR      the project folder the profile is stored in (must exist). The\n"
    "                     one *.delva in it names the profiles, else the folder's name\n"
    "                     does (said on standard error). Default: the settings' folder\n"
    "                     and project\n"
    "  --name PROFILE     the profile name (letters, digits, '_', '-', '.'; not starting\n"
    "                     with '.' or '-'). Default: the project's next free name\n"
    "  --traces N         stop after N traces of every channel\n"
    "  --seconds S        stop after S seconds (excludes --traces; without either the\n"
    "                     measurement runs until SIGINT or SIGTERM)\n"
    "  --trigger distance|time|keyboard\n"
    "                     what fires a trace: the wheel, the unit's clock, or the keyboard\n"
    "                     (here ten times a second). Default: the parameter file's choice\n"
    "                     A distance start on a wheel never calibrated is refused; on the\n"
    "                     built-in simulator such settings use the simulated wheel and a\n"
    "                     time zero searched once (a line says so; the file keeps its values)\n"
    "  --antenna I        the parameter set of antenna I (0 is the first)\n"
    "  --wheel I          survey wheel I (0 is the first)\n"
    "  --missed-traces    the unit's missed-traces mode: lost traces are stored as filler\n"
    "                     traces, so the profile keeps its length\n"
    "  --marker-every N   a marker of key 1 every N stored traces\n"
    "  --sim-fault KIND:CH[,KIND:CH...]\n"
    "                     with --simulator: output channel CH (0 is the first) of the\n"
    "                     simulated unit is broken from the start; KIND is flat (no\n"
    "                     signal), saturate (the converter clips) or noise (swamped)\n"
    "  --scene FILE       with --simulator: the simulated unit renders the survey scene\n"
    "                     FILE (docs/survey-scene.md): the array walks its profiles, the\n"
    "                     walk turns the wheel, and the traces show what is buried\n"
    "  --scene-profile NAME\n"
    "                     walk only that profile of the scene: the array stands at its\n"
    "                     start until the walk begins and at its end after it\n"
    "  --scene-start UNIX_SECONDS|@FILE\n"
    "                     when the scene's walk begins (seconds since 1970, UTC), or\n"
    "                     @FILE: when FILE says so (until then the array stands at the\n"
    "                     start); give delva-gps-sim the same so both agree where the\n"
    "                     array is. Default: at the start of this measurement\n"
    "  --gps PATH         position the traces with the GPS receiver on this serial device\n"
    "                     (NMEA, legal fix: RTK); needs the local coordinate centre\n"
    "                     (gps_local.csc in the project folder, or --centre).\n"
    "                     Default: GPS as the positioning settings choose; the traces get\n"
    "                     positions and the profile a .cor file\n"
    "  --centre LAT LON ALT\n"
    "                     the local coordinate centre (degrees, degrees, metres), stored in\n"
    "                     the project folder's gps_local.csc as the GPS Parameters dialog\n"
    "                     stores it; a project that has a centre keeps it\n"
    "  --centre here      the first GPS fix of the required quality becomes the centre\n"
    "                     and is stored the same way\n"
    "  --end-wait S       with a GPS, wait at most S seconds (default 10) at the stop for\n"
    "                     the system to stand still; after that the end is computed from\n"
    "                     the wheel (distance trigger) or taken from the receiver's last\n"
    "                     position. With --seconds, traces that come during this wait\n"
    "                     are not kept\n"
    "  --help, -h         this text\n"
    "\n"
    "Writes PROFILE.qc.json beside the profile (the channels' health, loss counters,\n"
    "fix qualities and path length; see delva qc).\n"
    "Prints profile, channels, traces, filler_traces, lost_messages, kernel_drops,\n"
    "dropped_traces, sequence_gaps, ignored_traces, lost_trace_numbers (missed-traces\n"
    "mode: messages that never came), unplaced_traces (traces stored without that\n"
    "information, so without filler traces before them), stream_end (read: after the\n"
    "stop the unit confirmed the end of its stream and all it sent was read; not\n"
    "read: it did not, and traces it sent may be missing), errors, export_errors\n"
    "(the errors of the export for the slicing program after the stop), bad_channels\n"
    "(channels whose status is not ok; missing when the record could not be written)\n"
    "and, with a GPS, gps_fixes (positions attached to traces) and gps_rejected (fixes\n"
    "refused for their quality or age).\n"
    "Alarms of the channels, the receiver, the losses and the disk are told on standard\n"
    "error as they begin and end, and kept in the record's alarm log.\n"
    "dropped_traces, sequence_gaps, errors and export_errors (the errors of the export\n"
    "for the slicing program after the stop); with a GPS also end_position: measured\n"
    "(read standing still), computed (from the wheel), last-fix (the receiver's last\n"
    "position) or none.\n"
    "Exit status: 0 stopped cleanly; 1 no unit, no start, or an error while measuring;\n"
    "2 bad options; 3 the profile was stored but the export after the stop failed.\n";

// Initialising this static registers the command while the file's statics are initialised; the
// bool itself is never read.
const bool reg = registerCliCommand({"acquire", kUsage, &runAcquire, kHelp});

} // namespace
