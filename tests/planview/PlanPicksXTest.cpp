// Picks in the Plan View window under a bare X server, driven by real input
// through the server (XTEST): a pick another program wrote shows by itself;
// a right click on a swath and "Add Pick…" add one at the nearest trace and
// channel with its sample in the middle of the time window; a drag moves it
// to the trace and channel under the pointer; a right click on it and
// "Delete Pick" remove it. PROFILE.picks.csv follows every step, and a
// screenshot with the picks is kept as a test artefact.
// Storage before Qt: Qt's "slots" keyword would meet CMeaBuf::slots().
#include "SliceFixture.h"

#include "CAddPickDlg.h"
#include "GuiTestSupport.h"
#include "PlanCanvas.h"
#include "PlanPickLayer.h"
#include "PlanViewWindow.h"
#include "PickMenuInput.h"
#include "XTestInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using namespace slicetest;
using guitest::chooseFromPickMenu;
using guitest::runUntil;
using guitest::whenReady;

// Chooses `code` in the "Add Pick" dialog, types `note` and clicks OK.
void fillPickDialog(const QString& code, const std::string& note, bool& done)
{
    auto typed = std::make_shared<bool>(false);
    whenReady([code, note, typed] {
        auto* dlg = qobject_cast<CAddPickDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || !dlg->windowHandle() || !dlg->windowHandle()->isExposed())
            return false;
        auto* codes = dlg->findChild<QListWidget*>(QStringLiteral("PickCodes"));
        auto* field = dlg->findChild<QLineEdit*>(QStringLiteral("PickNote"));
        const auto items = codes->findItems(code, Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        const QPoint item = codes->viewport()->mapToGlobal(codes->visualItemRect(items.front()).center());
        xinput::click(item.x(), item.y());
        const QPoint at = field->mapToGlobal(field->rect().center());
        xinput::click(at.x(), at.y());
        for (char c : note)
            xinput::key(std::string(1, c));
        *typed = true;
        return true;
    });
    whenReady([code, note, typed, &done] {
        auto* dlg = qobject_cast<CAddPickDlg*>(QApplication::activeModalWidget());
        if (!*typed || !dlg || dlg->code() != code.toStdString() || dlg->note() != note)
            return false;
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("OK") && b->isEnabled()) {
                const QPoint at = b->mapToGlobal(b->rect().center());
                xinput::click(at.x(), at.y());
                done = true;
                return true;
            }
        return false;
    });
}

class PlanPicksX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        std::string why;
        ASSERT_TRUE(xinput::open(why)) << why;
        a.name = "X_001";
        writeProfile(dir.path(), a);
        b = a;
        b.name = "X_002";
        b.startEast += 0.45;
        writeProfile(dir.path(), b);

        window = std::make_unique<PlanViewWindow>();
        window->move(0, 0);
        window->setGroundVelocity(0.1);
        window->setTimeWindow(29, 6);
        PlanPickLayer& layer = *window->pickLayer();
        layer.setFeatureCodes([] { return std::vector<std::string> {"Manhole", "Pipe", "Void"}; });
        layer.setErrorHandler([this](const std::string& e) { errors.push_back(e); });
        window->setSurvey({(dir / "X_001_A000.rd3").string(), (dir / "X_002_A000.rd3").string()}, SliceSettings {},
                          ArrayGeometrySettings {});
        window->show();
        ASSERT_TRUE(runUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        ASSERT_TRUE(runUntil([&] {
            window->refresh();
            return window->canvas()->snapshot().swaths.size() == 2 && layer.picks().profiles().size() == 2;
        }, 20000));
        // Whatever is still open after a while is closed, so that a failure ends.
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
        });
        guard.setInterval(20000);
        guard.start();
    }
    void TearDown() override
    {
        for (const std::string& e : errors)
            ADD_FAILURE() << "message to the operator: " << e;
        window.reset();
        xinput::close();
    }

    QPoint screenOf(PlanPoint p) const
    {
        return window->canvas()->mapToGlobal(window->canvas()->toScreen(p).toPoint());
    }
    std::vector<Pick> stored(const TestProfile& s) const
    {
        PickFile f;
        EXPECT_TRUE(f.read(PickFile::pathOf((dir / s.name).string()))) << f.error;
        return f.picks;
    }
    // Channel c at trace t of a heading-0 line.
    static PlanPoint place(const TestProfile& s, int c, int t)
    {
        return {s.startEast + channelRight(c, s.channels), s.startNorth + (t - 1) * kTraceStep};
    }

    delva::test::TempDir dir {"planpicksx"};
    TestProfile a, b;
    std::unique_ptr<PlanViewWindow> window;
    std::vector<std::string> errors;
    QTimer guard;
};

TEST_F(PlanPicksX, AddMoveAndDeleteWithTheMouse)
{
    PlanPickLayer& layer = *window->pickLayer();
    // A pick written by another program (`delva pick`) shows by itself.
    {
        PickFile f;
        Pick p;
        p.trace = 70;
        p.sample = 50;
        p.channel = 1;
        p.code = "Manhole";
        f.picks.push_back(p);
        ASSERT_TRUE(f.write(PickFile::pathOf((dir / b.name).string())));
    }
    ASSERT_TRUE(runUntil([&] { return layer.picks().marks().size() == 1; }, 5000));

    // Add: a right click on X_001's channel 2 at trace 30.
    bool menuUsed = false, dialogUsed = false;
    chooseFromPickMenu(QStringLiteral("Add Pick…"), menuUsed);
    fillPickDialog(QStringLiteral("Pipe"), "deep", dialogUsed);
    const QPoint addAt = screenOf(place(a, 2, 30));
    xinput::click(addAt.x(), addAt.y(), 3);
    ASSERT_TRUE(runUntil([&] { return dialogUsed && stored(a).size() == 1; }, 25000))
        << "menu " << menuUsed << ", dialog " << dialogUsed;
    Pick p = stored(a).front();
    EXPECT_EQ(p.trace, 30);
    EXPECT_EQ(p.channel, 2);
    // The middle of 29..35 ns is 32 ns after the direct wave at sample 10, 0.5 ns a sample.
    EXPECT_EQ(p.sample, kDirectWave + 64);
    EXPECT_EQ(p.code, "Pipe");
    EXPECT_EQ(p.note, "deep");
    ASSERT_TRUE(p.easting);
    EXPECT_NEAR(*p.easting, place(a, 2, 30).east, 0.01);
    ASSERT_TRUE(runUntil([&] { return layer.picks().marks().size() == 2; }));
    const auto added = layer.picks().markAt(place(a, 2, 30), 0.01);
    ASSERT_TRUE(added);
    {
        QApplication::processEvents();
        const QImage shot = window->grab().toImage();
        std::filesystem::create_directories(guitest::artefactFolder());
        shot.save(QString::fromStdString((guitest::artefactFolder() / "planview-picks.png").string()));
        // The symbol's yellow around the place of the pick.
        const QPoint symbol = window->canvas()->mapTo(window.get(), layer.markPoint(*added).toPoint());
        int yellow = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                yellow += shot.pixelColor(symbol + QPoint(dx, dy)) == QColor(255, 230, 0);
        EXPECT_GE(yellow, 12);
    }

    // Move: drag the symbol to channel 0 at trace 60, in steps.
    const QPoint from = screenOf(place(a, 2, 30)), to = screenOf(place(a, 0, 60));
    xinput::press(from.x(), from.y());
    for (int i = 1; i <= 10; ++i) {
        xinput::moveTo(from.x() + (to.x() - from.x()) * i / 10, from.y() + (to.y() - from.y()) * i / 10);
        runUntil([] { return false; }, 20);
    }
    xinput::release(to.x(), to.y());
    ASSERT_TRUE(runUntil([&] { return stored(a).size() == 1 && stored(a).front().trace != 30; }, 5000));
    p = stored(a).front();
    EXPECT_EQ(p.trace, 60);
    EXPECT_EQ(p.channel, 0);
    EXPECT_EQ(p.sample, kDirectWave + 64);
    EXPECT_EQ(p.code, "Pipe");
    EXPECT_EQ(p.note, "deep");
    EXPECT_NEAR(*p.northing, place(a, 0, 60).north, 0.01);
    EXPECT_EQ(stored(b).size(), 1u);

    // Delete: a right click on the moved pick and "Delete Pick".
    menuUsed = false;
    chooseFromPickMenu(QStringLiteral("Delete Pick"), menuUsed);
    const QPoint on = screenOf(place(a, 0, 60)) + QPoint(2, -2);
    xinput::click(on.x(), on.y(), 3);
    ASSERT_TRUE(runUntil([&] { return menuUsed && stored(a).empty(); }, 5000));
    EXPECT_EQ(delva::test::readFileBytes(PickFile::pathOf((dir / a.name).string())), std::string(kPickHeader) + "\n");
    EXPECT_EQ(stored(b).size(), 1u);
    EXPECT_EQ(layer.picks().marks().size(), 1u);
}

// The profile being measured takes no pick: the operator is told why.
TEST_F(PlanPicksX, ProfileBeingMeasuredRefusesPicks)
{
    window->setLiveProfile((dir / "X_002_A000.rd3").string());
    window->engine().waitIdle();
    ASSERT_TRUE(runUntil([&] {
        window->refresh();
        return window->pickLayer()->picks().profiles().size() == 1;
    }, 20000));
    bool menuUsed = false;
    chooseFromPickMenu(QStringLiteral("Add Pick…"), menuUsed);
    const QPoint at = screenOf(place(b, 1, 40));
    xinput::click(at.x(), at.y(), 3);
    ASSERT_TRUE(runUntil([&] { return menuUsed && !errors.empty(); }, 5000));
    EXPECT_NE(errors.front().find("being measured"), std::string::npos) << errors.front();
    errors.clear();
    EXPECT_FALSE(std::filesystem::exists(PickFile::pathOf((dir / b.name).string())));
}

} // namespace
