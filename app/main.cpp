// The DELVASoft GUI program.
#include "CDELVA_App.h"
#include "CMainFrame.h"
#include "QtOperatorUi.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {
bool haveDisplay()
{
    // Any one of the three set to a non-empty value counts as a display.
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
    if (!haveDisplay()) {
        std::fprintf(stderr,
                     "delvasoft: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                     "Start it from a graphical session, or run it under Xvfb (xvfb-run delvasoft).\n");
        // Exit code 2 keeps a missing display apart from a failed InitInstance, which returns 1.
        return 2;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DELVASoft"));

    QtOperatorUi ui;
    CDELVA_App app(ui);
    if (!app.InitInstance())
        return 1;

    int rc = 0;
    {
        CMainFrame frame(app);
        // The ui is a stack object, so it is detached before the frame is destroyed; otherwise the
        // frame would delete it as a child.
        ui.setParent(&frame);
        frame.showMaximized();
        frame.startLinkTimer();
        rc = QApplication::exec();
        ui.setParent(nullptr);
    }
    // Called only after the frame's scope has ended, so no window still uses the app.
    app.ExitInstance();
    return rc;
}
