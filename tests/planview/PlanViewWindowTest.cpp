// The Plan View window: the mosaic of a stored survey in the palette, a new
// time window recomputed on the worker, the cursor's coordinates, a click on
// a swath naming its profile and trace, and the mosaic growing while a
// profile is written pass by pass as the storing pass writes it. Screenshots
// are kept as test artefacts.
// Storage before Qt: Qt's "slots" keyword would meet CMeaBuf::slots().
#include "SliceFixture.h"

#include "GuiTestSupport.h"
#include "PlanCanvas.h"
#include "PlanViewWindow.h"

#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSlider>

#include <gtest/gtest.h>

namespace {

using namespace slicetest;
using delva::test::TempDir;
using guitest::artefactFolder;
using guitest::runUntil;

std::string shotName(const char* base)
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") ? std::string(base) + ".png"
                                                  : std::string(base) + "-" + platform.toStdString() + ".png";
}

void keepShot(QWidget& w, const char* base)
{
    std::filesystem::create_directories(artefactFolder());
    EXPECT_TRUE(w.grab().save(QString::fromStdString((artefactFolder() / shotName(base)).string())));
}

std::array<std::uint32_t, 64> rainbow()
{
    std::array<std::uint32_t, 64> c {};
    for (int i = 0; i < 64; ++i) {
        const QColor q = QColor::fromHsv(240 - i * 240 / 63, 220, 230);
        c[std::size_t(i)] = std::uint32_t(q.rgb() & 0xffffff);
    }
    return c;
}

bool snapshotReady(PlanViewWindow& w, int after)
{
    w.refresh();
    const PlanViewSnapshot& s = w.canvas()->snapshot();
    return s.generation > after && s.raster.width > 0;
}

} // namespace

TEST(PlanViewWindow, StoredSurveyWindowCursorAndClick)
{
    TempDir dir("planwin");
    TestProfile a;
    a.name = "S_001";
    writeProfile(dir.path(), a);
    TestProfile b = a;
    b.name = "S_002";
    b.startEast += 0.45;
    b.anomalyChannel = 1;
    writeProfile(dir.path(), b);

    PlanViewWindow w;
    w.setColours(rainbow());
    w.setGroundVelocity(0.1);
    w.setTimeWindow(29, 6);
    w.setSurvey({(dir / "S_001_A000.rd3").string(), (dir / "S_002_A000.rd3").string()}, SliceSettings {},
                ArrayGeometrySettings {});
    w.show();
    ASSERT_TRUE(runUntil([&] { return snapshotReady(w, 0); }, 20000));
    PlanCanvas& c = *w.canvas();
    ASSERT_EQ(c.snapshot().swaths.size(), 2u);
    const int first = c.snapshot().generation;

    // The reflector of S_001 is painted at the top of the palette; the quiet part low.
    const PlanPoint hit {a.startEast + channelRight(2, 4), a.startNorth + 44 * kTraceStep};
    const PlanPoint quiet {a.startEast + channelRight(2, 4), a.startNorth + 80 * kTraceStep};
    QImage shot = c.grab().toImage();
    const QColor hot = shot.pixelColor(c.toScreen(hit).toPoint());
    const QColor cold = shot.pixelColor(c.toScreen(quiet).toPoint());
    EXPECT_EQ(hot.rgb() & 0xffffff, rainbow()[63]);
    EXPECT_NE(hot, cold);
    keepShot(w, "plan-view");

    // The cursor's coordinates.
    QMouseEvent move(QEvent::MouseMove, c.toScreen(hit), c.mapToGlobal(c.toScreen(hit)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&c, &move);
    EXPECT_TRUE(w.cursorText().contains(QString::number(hit.east, 'f', 2))) << w.cursorText().toStdString();

    // A click on the reflector names S_001 near trace 45.
    std::string opened;
    int trace = 0;
    w.setOpenHandler([&](const std::string& f, int t) {
        opened = f;
        trace = t;
    });
    const QPointF at = c.toScreen(hit);
    QMouseEvent press(QEvent::MouseButtonPress, at, c.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, c.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&c, &press);
    QApplication::sendEvent(&c, &release);
    EXPECT_EQ(CProfileSet::profileNameOf(opened), "S_001");
    EXPECT_NEAR(trace, 45, 3);

    // A window above the reflector recomputes on the worker; the cell cools down.
    w.setTimeWindow(10, 6);
    ASSERT_TRUE(runUntil([&] { return snapshotReady(w, first); }, 20000));
    shot = c.grab().toImage();
    EXPECT_NE(shot.pixelColor(c.toScreen(hit).toPoint()), hot);
    EXPECT_TRUE(runUntil([&] { return !w.progressBar()->isVisible(); }, 2000));
}

// A profile written pass by pass, its positions following its traces: every
// pass adds to the mosaic, the array's place moves, and at the end the profile
// is one of the survey's.
TEST(PlanViewWindow, MosaicGrowsWhileMeasuring)
{
    TempDir dir("planlive");
    TestProfile s;
    s.name = "L_001";
    s.traces = 400;
    s.anomalyFirst = 150;
    s.anomalyLast = 170;

    CProfile templ(0, "", kSamples);
    templ.rd3Path = (dir / "L_001.rd3").string();
    templ.channels = 4;
    templ.frequencySteps = 1;
    templ.systemCalibration = kSampleNs / 1000.0;
    templ.triggerMode = 1;
    templ.triggerCode = 128;
    templ.interval = 0.05;
    ChannelOrderTable order;
    order.setChannelCount(4);
    for (int c = 0; c < 4; ++c)
        order.rows[std::size_t(c)] = {1, "T1R1", float(channelRight(c, 4)), 0.0f, 1};
    order.BuildChannelNames(4);
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);
    ASSERT_EQ(set.WriteHeaders(), 0);
    ASSERT_EQ(set.positions.CreatePositionFile((dir / "L_001").string()), 0);

    PlanViewWindow w;
    w.setColours(rainbow());
    w.setTimeWindow(29, 6);
    w.setSurvey({}, SliceSettings {}, ArrayGeometrySettings {});
    w.show();
    const std::string live = (dir / "L_001_A000.rd3").string();
    w.setLiveProfile(live);

    long long lastValues = 0;
    double lastNorth = -1;
    int grew = 0;
    for (int t0 = 1; t0 <= s.traces; t0 += 50) {
        for (auto& p : set.profiles)
            for (int t = t0; t < t0 + 50; ++t) {
                ASSERT_EQ(p->WriteTrace(traceOf(s, p->channelIndex, t).data()), 0);
                ++p->tracesStored;
            }
        PositionRecord r;
        r.traceNumber = t0 + 49;
        r.east = s.startEast;
        r.north = s.startNorth + (t0 + 48) * kTraceStep;
        r.fixQuality = 10;
        if (t0 == 1) {
            PositionRecord start = r;
            start.traceNumber = 1;
            start.north = s.startNorth;
            set.positions.AppendPosition(start);
        }
        set.positions.AppendPosition(r);
        set.positions.Flush();
        w.storedPass();
        w.engine().waitIdle();
        // A few dozen traces calibrate the profile being measured: every
        // pass shows, the first one too.
        EXPECT_TRUE(runUntil([&] {
            w.refresh();
            return w.canvas()->snapshot().traceValues > lastValues;
        })) << "pass from trace " << t0;
        w.refresh();
        const PlanViewSnapshot& snap = w.canvas()->snapshot();
        EXPECT_TRUE(snap.arrayKnown);
        EXPECT_GT(snap.array.north, lastNorth);
        grew += snap.traceValues > lastValues;
        lastNorth = snap.array.north;
        lastValues = snap.traceValues;
        QApplication::processEvents();
    }
    EXPECT_EQ(lastValues, 4LL * s.traces);
    EXPECT_EQ(grew, (s.traces + 49) / 50);
    keepShot(w, "plan-view-live");

    // The stop: the profile joins the survey and stays in the mosaic after a recompute.
    set.CloseAll(false);
    w.setLiveProfile("");
    w.engine().waitIdle();
    w.setTimeWindow(29, 5);
    ASSERT_TRUE(runUntil([&] {
        w.refresh();
        return !w.engine().busy() && w.canvas()->snapshot().traceValues == 4LL * s.traces &&
               w.canvas()->snapshot().swaths.size() == 1;
    }, 20000)) << w.canvas()->snapshot().message;
}
