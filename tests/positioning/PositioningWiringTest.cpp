// The GUI's positioning wiring against a total-station emulator on a
// pseudo-terminal: the stored choice opens the station at start, the pane
// shows its state, a Topcon hears its quit command before its port closes,
// and the tie-in group comes from the project folder.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "LinkWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PositionPanes.h"
#include "PositioningSystem.h"
#include "PositioningWiring.h"
#include "Pty.h"
#include "TempDir.h"
#include "TsEmulator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStatusBar>

#include <chrono>
#include <filesystem>
#include <thread>

using delva::test::TempDir;
using delva::test::writeFileBytes;

namespace {

bool pumpUntil(const std::function<bool()>& cond, int ms = 8000)
{
    for (int i = 0; i < ms / 20; ++i) {
        QApplication::processEvents();
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return cond();
}

CDPosition* paneOf(CMainFrame& frame) { return frame.positioningField()->findChild<CDPosition*>(); }

struct Fixture {
    TempDir dir;
    SilentOperatorUi ui;
    MemorySettingsStore* store = nullptr;
    std::unique_ptr<CDELVA_App> app;
    explicit Fixture(const std::string& device, int select)
    {
        auto s = std::make_unique<MemorySettingsStore>();
        s->setInt("Settings", "Total_Station", 1);
        s->setInt("TS Set", "TS Select", select);
        s->setString("TS Set", "Comm. Device", device);
        store = s.get();
        app = std::make_unique<CDELVA_App>(ui, std::move(s));
        app->settings().currentDir = dir.path().string();
    }
};

TEST(PositioningWiring, StoredTotalStationOpensAndThePaneFollowsIt)
{
    TsEmulator::Options o;
    o.model = TsEmulator::Model::Geodimeter;
    o.rateHz = 10;
    TsEmulator sim(o);
    std::string err;
    ASSERT_TRUE(sim.start(err)) << err;
    Fixture f(sim.path(), 0);
    writeFileBytes(f.dir / "Tie_G04.pos.raw", "UNITS:m\r\n");

    LinkWiring link(*f.app, true);
    PositioningWiring positioning(*f.app, link);
    CMainFrame frame(*f.app);
    frame.show();
    link.install(frame);
    positioning.install(frame);
    EXPECT_EQ(f.app->state().tieInGroup, 4);
    EXPECT_EQ(link.doc().profiles().positions.tieInGroup, 4);

    CDPosition* pane = paneOf(frame);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        const auto p = pane->lastPaint();
        return p.label == "TS:" && p.labelBackground != PaneColour::Red;
    })) << pane->lastPaint().value;
    // The station stops answering: code 1 turns the pane red.
    sim.setFault(TsEmulator::Fault::Silent);
    ASSERT_TRUE(pumpUntil([&] { return pane->lastPaint().labelBackground == PaneColour::Red; }, 8000));
    EXPECT_EQ(pane->logic().status(), 1);
}

TEST(PositioningWiring, LeavingTheTopconSendsItsQuitFirst)
{
    TsEmulator::Options o;
    o.model = TsEmulator::Model::Topcon;
    o.topconNeedsStart = false;
    o.rateHz = 10;
    TsEmulator sim(o);
    std::string err;
    ASSERT_TRUE(sim.start(err)) << err;
    Fixture f(sim.path(), 2);

    LinkWiring link(*f.app, true);
    PositioningWiring positioning(*f.app, link);
    CMainFrame frame(*f.app);
    link.install(frame);
    positioning.install(frame);
    CDPosition* pane = paneOf(frame);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return pane->lastPaint().labelBackground == PaneColour::Black; }));
    EXPECT_EQ(sim.topconQuits(), 0);

    f.app->positioning().totalStation = 0;
    positioning.applyPositioning();
    EXPECT_TRUE(pumpUntil([&] { return sim.topconQuits() == 1; }, 3000));
    ASSERT_TRUE(pumpUntil([&] { return pane->lastPaint().value == "NO POS."; }));
}

} // namespace

namespace {

class RecordingUi final : public OperatorUi {
public:
    void message(const std::string& text, const std::string&, Icon) override { messages.push_back(text); }
    bool ask(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> messages;
};

// A GPS port that does not open reaches the window with the port's own
// message and the system's reason, the pane says there is no port, and the
// output format chosen after the port was opened is the one the next start uses.
TEST(PositioningWiring, GpsPortFailuresAreShownAndTheFormatFollowsTheSettings)
{
    TempDir dir;
    RecordingUi ui;
    auto s = std::make_unique<MemorySettingsStore>();
    s->setInt("Settings", "GPS_ONOFF", 1);
    s->setString("GPS Set", "Comm. Device", (dir / "ttyUSB7").string());
    CDELVA_App app(ui, std::move(s));
    app.settings().currentDir = dir.path().string();
    LinkWiring link(app, true);
    PositioningWiring positioning(app, link);
    CMainFrame frame(app);
    link.install(frame);
    positioning.install(frame);

    const std::string want = "CSerialCommHelper : Failed to open COM Port Reason: 2 (" + (dir / "ttyUSB7").string() +
                             ": No such file or directory)";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind(want, 0), 0u) << ui.messages[0];
    CDPosition* pane = paneOf(frame);
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return pane->lastPaint().value == "NO PORT"; })) << pane->lastPaint().value;
    EXPECT_EQ(pane->lastPaint().labelBackground, PaneColour::Red);
    EXPECT_FALSE(positioning.applyPositioning());
    EXPECT_EQ(ui.messages.size(), 2u);

    // The receiver appears at that path: opened by itself, the pane and the status bar say so.
    delva::test::Pty pty;
    ASSERT_TRUE(pty.ok());
    std::filesystem::create_symlink(pty.slave(), dir / "ttyUSB7");
    ASSERT_TRUE(pumpUntil([&] { return pane->lastPaint().value != "NO PORT"; }));
    EXPECT_NE(frame.statusBar()->currentMessage().indexOf(QStringLiteral("opened again")), -1)
        << frame.statusBar()->currentMessage().toStdString();

    // Only the format changed since the port opened: the next start writes it.
    app.positioning().gpsOutputFormat = 1;
    positioning.system().gpsSource().openOutput((dir / "Line_000").string());
    positioning.system().gpsSource().closeOutput(false);
    EXPECT_TRUE(std::filesystem::exists(dir / "Line_000.fri"));
    EXPECT_EQ(ui.messages.size(), 2u);
}

} // namespace
