// The DELVASoft GUI program.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CDELVA_View.h"
#include "CMainFrame.h"
#include "QtOperatorUi.h"
#include "LinkWiring.h"
#include "ViewWiring.h"
#include "PositioningWiring.h"
#include "MapWiring.h"
#include "TraceTestWiring.h"
#include "ProjectWiring.h"
#include "ExportWiring.h"
#include "SurveySceneOption.h"
#include "HealthWiring.h"
#include "PlanViewWiring.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool haveDisplay()
{
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* s = std::getenv(v);
        if (s && *s)
            return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    // Answered before any window or display is needed.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("delvasoft %s\n", DELVA_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: delvasoft [--simulator [--scene FILE [--scene-start UNIX_SECONDS]]]\n\n"
                        "The DELVASoft acquisition program (needs a graphical session).\n\n"
                        "Options:\n"
                        "  --simulator   put the built-in simulated control unit at the head of the\n"
                        "                adapter list, to try the program without hardware\n"
                        "%s"
                        "  --help, -h    this text\n"
                        "  --version     the program's version\n\n"
                        "The command-line front end is delva(1). See delvasoft(1).\n",
                        SurveySceneOption::kHelp);
            return 0;
        }
    }
    // The simulated unit's survey scene, read before any window opens.
    SurveySceneOption scene;
    bool simulatorAsked = false;
    for (int i = 1; i < argc; ++i) {
        simulatorAsked = simulatorAsked || std::strcmp(argv[i], "--simulator") == 0;
        if (!SurveySceneOption::isOption(argv[i]))
            continue;
        std::string why = std::string(argv[i]) + " needs a value";
        if (i + 1 >= argc || !scene.take(argv[i], argv[i + 1], why)) {
            std::fprintf(stderr, "delvasoft: %s\n", why.c_str());
            return 2;
        }
        ++i;
    }
    if (std::string why; !scene.check(why) || (scene.given() && !simulatorAsked)) {
        std::fprintf(stderr, "delvasoft: %s\n", why.empty() ? "--scene needs --simulator" : why.c_str());
        return 2;
    }
    SurveySceneOption::setForBuiltIn(scene);
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "delvasoft: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it from a graphical session, or run it under Xvfb (xvfb-run delvasoft).\n");
        return 2;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DELVASoft"));

    QtOperatorUi ui;
    CDELVA_App app(ui);
    if (!app.InitInstance())
        return 1;

    // --simulator puts the built-in control unit at the head of the adapter list.
    bool simulator = false;
    for (int i = 1; i < argc; ++i)
        simulator = simulator || std::strcmp(argv[i], "--simulator") == 0;
    LinkWiring link(app, simulator);
    ViewWiring view(app, link);
    MapWiring map(app);
    PositioningWiring positioning(app, link);
    positioning.connectMap(map);
    TraceTestWiring traceTest(app, link);
    ProjectWiring project(app, link.doc());
    ExportWiring exportWiring(app, link);
    HealthWiring health(app, link);
    health.connectPositioning(positioning);
    PlanViewWiring planView(app, link.doc(), project, view);
    planView.connectMap(map);

    int rc = 0;
    {
        CMainFrame frame(app);
        link.install(frame);
        view.install(frame);
        positioning.install(frame);
        map.install(frame);
        traceTest.install(frame);
        project.install(frame);
        // A stored profile opened for viewing shows in the radargram; the
        // filter manager previews what it shows and redraws after OK.
        project.setProfileShown([&view] { view.profileOpened(); });
        project.setProfileClosed([&view] { view.profileClosed(); });
        project.setDisplayedTraces([&view] { return view.displayedTraces(); });
        project.setRedraw([&view] { view.redraw(1); });
        // The map's swath tracks follow the open project.
        map.setProjectQuery([&project] { return project.workflow().projectName(); });
        project.setProjectChangedHook([&map] {
            if (map.mapShown())
                map.refreshTracks();
        });
        // A pick changed in the radargram shows on the map at once.
        if (CDELVA_View* radargram = view.view())
            QObject::connect(radargram, &CDELVA_View::picksChanged, &frame, [&map] { map.refreshPicks(); });
        health.install(frame);
        exportWiring.install(frame, health.alarmSource());
        planView.install(frame);
        ui.setParent(&frame);
        // Without a window manager (a bare X server, Xvfb) "maximised" means
        // nothing, so start at the screen's size and let a manager maximise it.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            frame.setGeometry(screen->availableGeometry());
        frame.showMaximized();
        frame.startLinkTimer();
        rc = QApplication::exec();
        // A quit that did not come through the window (the session ending)
        // still closes the profile while the window it reports to is there.
        if (link.doc().measuring())
            link.doc().OnStop();
        ui.setParent(nullptr);
    }
    app.ExitInstance();
    return rc;
}
