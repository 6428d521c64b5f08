// Picks in the radargram under a bare X server, driven by real input through
// the server (XTEST): a right click and "Add Pick…" add one, a drag moves it,
// a right click on it and "Delete Pick" remove it; PROFILE.picks.csv follows
// every step. The screenshot with the pick is kept as a test artefact.
#include "CProfileSet.h"

#include "CAddPickDlg.h"
#include "CDELVA_View.h"
#include "TempDir.h"
#include "PickMenuInput.h"
#include "XTestInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using guitest::chooseFromPickMenu;
using guitest::runUntil;
using guitest::whenReady;
namespace fs = std::filesystem;

constexpr int kSamples = 64;
constexpr int kTraces = 300;

QPoint global(QWidget* w, QPoint local) { return w->mapToGlobal(local); }

class PickView : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        std::string why;
        ASSERT_TRUE(xinput::open(why)) << why;

        CProfile templ(0, (dir / "Walk_A000.rd3").string(), kSamples);
        templ.channels = 2;
        templ.interval = 0.05;
        ASSERT_EQ(set.CreateChannels(templ, nullptr, nullptr), 0);
        for (auto& p : set.profiles)
            for (int t = 0; t < kTraces; ++t) {
                CTrace tr(kSamples);
                for (int s = 0; s < kSamples; ++s)
                    tr.data()[s] = std::int16_t(s < 20 ? 8000 : (t / 25) % 2 ? 3000 : -3000);
                ASSERT_EQ(p->StoreTrace(tr), 0);
            }
        ASSERT_EQ(set.WriteHeaders(), 0);
        const std::string path = set.profiles[0]->rd3Path;
        set.CloseAll(false);
        ASSERT_EQ(set.OpenExisting(path), 0);

        CDELVA_View::Sources src;
        src.profiles = &set;
        src.windowLock = &lock;
        src.measuring = [] { return false; };
        src.options = [] { return DisplayOptions{}; };
        src.featureCodes = [] { return std::vector<std::string>{"Manhole", "Pipe", "Void"}; };
        // Stands in for the georeference: the easting tells where the pick was placed.
        src.placePick = [](Pick& p) { p.easting = 1000.0 + p.trace; };
        src.pickError = [this](const std::string& e) { errors.push_back(e); };
        view = std::make_unique<CDELVA_View>(palette);
        view->setSources(src);
        view->setGeometry(20, 20, 1094, 697); // a plot of 1000 × 600
        view->show();
        ASSERT_TRUE(runUntil([&] { return view->windowHandle() && view->windowHandle()->isExposed(); }));
        view->loadProfile(set);
        ASSERT_TRUE(runUntil([&] { return view->state().paintedWidth == kTraces; }));
        file = PickFile::pathOf(set.profileFile(""));
    }
    void TearDown() override
    {
        for (const std::string& e : errors)
            ADD_FAILURE() << "message to the operator: " << e;
        view.reset();
        xinput::close();
    }

    std::vector<Pick> stored() const
    {
        PickFile f;
        EXPECT_TRUE(f.read(file)) << f.error;
        return f.picks;
    }

    delva::test::TempDir dir{"pickview"};
    CProfileSet set;
    std::mutex lock;
    DisplayPalette palette = DisplayPalette::Default();
    std::unique_ptr<CDELVA_View> view;
    std::string file;
    std::vector<std::string> errors;
};

TEST_F(PickView, AddMoveAndDeleteWithTheMouse)
{
    // Add: right click on the plot at column 100, row 300.
    const QPoint plotAt(PlotGeometry::kLeft + 100, PlotGeometry::kTop + 300);
    bool menuUsed = false, dialogUsed = false, okClicked = false;
    std::string typed;
    chooseFromPickMenu(QStringLiteral("Add Pick…"), menuUsed);
    // The menu and the dialog run their own loops: the steps run from timers.
    whenReady([&dialogUsed] {
        auto* dlg = qobject_cast<CAddPickDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || !dlg->windowHandle() || !dlg->windowHandle()->isExposed())
            return false;
        auto* codes = dlg->findChild<QListWidget*>(QStringLiteral("PickCodes"));
        auto* note = dlg->findChild<QLineEdit*>(QStringLiteral("PickNote"));
        const auto items = codes->findItems(QStringLiteral("Pipe"), Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        const QPoint item = global(codes->viewport(), codes->visualItemRect(items.front()).center());
        xinput::click(item.x(), item.y());
        const QPoint field = global(note, note->rect().center());
        xinput::click(field.x(), field.y());
        for (const char* k : {"d", "e", "e", "p"})
            xinput::key(k);
        dialogUsed = true;
        return true;
    });
    // OK once the code and the note arrived.
    whenReady([&] {
        auto* dlg = qobject_cast<CAddPickDlg*>(QApplication::activeModalWidget());
        if (!dialogUsed || !dlg)
            return false;
        typed = dlg->code() + "/" + dlg->note();
        if (typed != "Pipe/deep")
            return false;
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text().remove(QLatin1Char('&')) == QLatin1String("OK") && b->isEnabled()) {
                const QPoint okAt = global(b, b->rect().center());
                xinput::click(okAt.x(), okAt.y());
                okClicked = true;
                return true;
            }
        return false;
    });
    // Whatever is still open after a while is closed, so that a failure ends.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    guard.start(20000);
    const QPoint at = global(view.get(), plotAt);
    xinput::click(at.x(), at.y(), 3);
    ASSERT_TRUE(runUntil([&] { return okClicked && fs::exists(file) && stored().size() == 1; }, 25000))
        << "menu " << menuUsed << ", dialog " << dialogUsed << ", typed " << typed;
    guard.stop();
    Pick p = stored().front();
    // Column 100 is trace 101; row 300 of 600 shows sample 32 of 64.
    EXPECT_EQ(p.trace, 101);
    EXPECT_EQ(p.sample, 32);
    EXPECT_EQ(p.channel, 0);
    EXPECT_EQ(p.code, "Pipe");
    EXPECT_EQ(p.note, "deep");
    EXPECT_EQ(p.easting, 1101.0);
    ASSERT_EQ(view->pickLayer().picks().size(), 1u);
    const auto symbol = view->pickPoint(p);
    ASSERT_TRUE(symbol);
    {
        const QImage shot = view->grab().toImage();
        fs::create_directories(guitest::artefactFolder());
        shot.save(QString::fromStdString((guitest::artefactFolder() / "radargram_pick.png").string()));
        // The symbol's yellow is drawn where the pick lies.
        EXPECT_EQ(shot.pixelColor(symbol->x() + 3, symbol->y()), QColor(255, 230, 0));
    }

    // Move: drag the symbol 50 columns right and 60 rows down, in steps.
    const QPoint from = global(view.get(), *symbol);
    xinput::press(from.x(), from.y());
    for (int i = 1; i <= 10; ++i) {
        xinput::moveTo(from.x() + 5 * i, from.y() + 6 * i);
        runUntil([] { return false; }, 20);
    }
    xinput::release(from.x() + 50, from.y() + 60);
    ASSERT_TRUE(runUntil([&] { return stored().size() == 1 && stored().front().trace != 101; }, 5000));
    p = stored().front();
    EXPECT_EQ(p.trace, 151);
    EXPECT_EQ(p.sample, view->pickMap().sampleAt(symbol->y() - PlotGeometry::kTop + 60));
    EXPECT_EQ(p.easting, 1151.0);
    EXPECT_EQ(p.code, "Pipe");
    EXPECT_EQ(p.note, "deep");

    // A right click beside the pick offers no delete; on it, "Delete Pick" removes it.
    const auto moved = view->pickPoint(p);
    ASSERT_TRUE(moved);
    menuUsed = false;
    chooseFromPickMenu(QStringLiteral("Delete Pick"), menuUsed);
    const QPoint on = global(view.get(), *moved + QPoint(2, -2));
    xinput::click(on.x(), on.y(), 3);
    ASSERT_TRUE(runUntil([&] { return menuUsed; }, 5000));
    ASSERT_TRUE(runUntil([&] { return stored().empty(); }, 5000));
    EXPECT_EQ(delva::test::readFileBytes(file), std::string(kPickHeader) + "\n");
    EXPECT_TRUE(view->pickLayer().picks().empty());
}

} // namespace
