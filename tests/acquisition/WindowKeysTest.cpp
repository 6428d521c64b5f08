// The main window as the program shows it, under a bare X server (Xvfb, no
// window manager), driven by real input through the server: the marker keys
// 1 to 9 while measuring, with the focus clicked into each pane in turn.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "LinkWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "QtMeasurementUi.h"
#include "TempDir.h"
#include "TraceTestWiring.h"
#include "ViewWiring.h"
#include "XTestInput.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using guitest::runUntil;
using guitest::UnexpectedDialogs;
namespace fs = std::filesystem;

void pressWhenShown(QtMeasurementUi& ui, const QString& text)
{
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, &ui, text] {
        QDialog* d = ui.currentAlert();
        if (!d || !d->isVisible())
            return;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == text) {
                t->stop();
                t->deleteLater();
                b->click();
                return;
            }
    });
    t->start();
}

class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        std::string why;
        ASSERT_TRUE(xinput::open(why)) << why;
    }
    void TearDown() override { xinput::close(); }
};

TEST_F(WindowKeys, MarkerKeysMarkWhateverPaneHasTheFocus)
{
    delva::test::TempDir dir("keys");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(dir / "settings");
    ASSERT_TRUE(app.InitInstance());
    fs::create_directories(dir / "project");
    app.settings().currentDir = (dir / "project").string();
    app.settings().defaultFileName = "Keys";
    // The shipped settings: distance trigger, never calibrated (the built-in
    // simulator lends its wheel and time zero).

    // Put together as the program does.
    LinkWiring wiring(app, true);
    ViewWiring view(app, wiring);
    TraceTestWiring traceTest(app, wiring);
    CMainFrame frame(app);
    wiring.install(frame);
    view.install(frame);
    traceTest.install(frame);
    UnexpectedDialogs unexpected(wiring.measurementUi());
    frame.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    frame.showMaximized();
    frame.startLinkTimer();
    ASSERT_TRUE(runUntil([&] { return frame.windowHandle() && frame.windowHandle()->isExposed(); }, 5000));
    ASSERT_TRUE(runUntil([&] { return app.connected(); }, 5000)) << "the automatic connect";

    // F3, then Return in "NEW PROFILE", as the operator does.
    CDELVA_Doc& doc = wiring.doc();
    // "NEW PROFILE" runs its own event loop: Return goes in from a timer.
    bool returnPressed = false;
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QDialog* d = wiring.measurementUi().currentAlert();
        if (!returnPressed && d && d->isVisible() && d->isActiveWindow())
            returnPressed = xinput::key("Return");
    });
    answer.start();
    ASSERT_TRUE(xinput::key("F3"));
    ASSERT_TRUE(runUntil([&] { return doc.measuring(); }, 20000)) << "F3 and Return started nothing";
    answer.stop();
    ASSERT_TRUE(runUntil([&] { return doc.profiles().positionTrace > 10; }, 10000));

    struct Pane {
        const char* name;
        QWidget* widget;
    };
    const Pane panes[] = {{"window as the start left it", nullptr},
                          {"channel tree", frame.channelTree()},
                          {"radargram", frame.radargramView()},
                          {"trace view", frame.traceView()}};
    int key = 1;
    for (const Pane& pane : panes) {
        if (pane.widget) {
            const QPoint at = pane.widget->mapToGlobal(pane.widget->rect().center());
            xinput::click(at.x(), at.y());
        }
        runUntil([] { return false; }, 300);
        for (int k = key; k < key + 2 && k <= 9; ++k) {
            const std::size_t before = doc.profiles().markers.markers().size();
            ASSERT_TRUE(xinput::key(std::to_string(k)));
            EXPECT_TRUE(runUntil([&] { return doc.profiles().markers.markers().size() > before; }, 3000))
                << "key " << k << " with the focus on the " << pane.name << " ("
                << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                << ") recorded no marker; focus window "
                << (QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->objectName().toStdString() + "/" +
                                                         QGuiApplication::focusWindow()->title().toStdString()
                                                   : std::string("none"))
                << ", active " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
            if (doc.profiles().markers.markers().size() > before)
                EXPECT_EQ(doc.profiles().markers.markers().back().type, k);
        }
        key += 2;
    }
    frame.action(cmd::Stop)->trigger();
    EXPECT_FALSE(doc.measuring());
    EXPECT_TRUE(unexpected.seen.empty()) << unexpected.seen.front();
}

} // namespace
