// "Trace Test" and the trace view on the offscreen platform: opening values,
// the slider, Enter and Escape, the error box, and what the cells show.
#include "CProfileSet.h"
#include "CRTraceDlg.h"
#include "CRTraceView.h"
#include "LinkTraceAcquirer.h"
#include "SimLink.h"
#include "TraceTestFakes.h"

#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cstdlib>
#include <filesystem>
#include <mutex>

using guitest::artefactFolder;

namespace {

std::string name(int i) { return "T" + std::to_string(i + 1) + " - R" + std::to_string(i + 1); }

void key(QWidget* w, int k)
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::processEvents();
}

// Pixels inside cell i (away from its border) that are not white, and those
// of a given colour.
int inkInCell(const QImage& img, const tracecells::CellLayout& l, int i, QRgb only = 0)
{
    int n = 0;
    for (int y = l.top + 1; y < l.top + l.cellHeight - 1; ++y)
        for (int x = l.cellX(i) + 1; x < l.cellX(i) + l.cellWidth - 1; ++x) {
            const QRgb c = img.pixel(x, y) & 0xFFFFFF;
            if (only ? c == (only & 0xFFFFFF) : c != 0xFFFFFF)
                ++n;
        }
    return n;
}

int blueInRow(const QImage& img, const tracecells::CellLayout& l, int i, int row)
{
    int n = 0;
    for (int x = l.cellX(i); x < l.cellX(i) + l.cellWidth; ++x)
        n += (img.pixel(x, row) & 0xFFFFFF) == 0x0000FFu;
    return n;
}

struct DlgBench {
    ScriptedUnit unit;
    RecordingUi ui;
    TraceTestLogic logic{unit, ui, 8};
    std::unique_ptr<CRTraceDlg> dlg;
    DlgBench(int samples = 512, int position = 3000)
    {
        unit.channels = 3;
        unit.render = pulseAt(4000, 60.0);
        dlg = std::make_unique<CRTraceDlg>(logic, 8, name, samples, 4, position, 10);
        dlg->resize(800, 440);
    }
};

} // namespace

TEST(CRTraceDlg, OpensWithTheValidatedPositionAndOneTest)
{
    DlgBench b;
    EXPECT_EQ(b.dlg->windowTitle(), "Trace Test");
    EXPECT_EQ(b.dlg->slider()->minimum(), 0);
    EXPECT_EQ(b.dlg->slider()->maximum(), 65535);
    EXPECT_EQ(b.dlg->slider()->value(), 5120);
    EXPECT_EQ(b.dlg->positionEdit()->text(), "5120");
    EXPECT_EQ(b.dlg->channelEdit()->text(), "1");
    EXPECT_FALSE(b.dlg->resamplingBox()->isChecked());
    EXPECT_EQ(b.unit.calls.size(), 1u);
    EXPECT_TRUE(b.ui.questions.empty());
}

TEST(CRTraceDlg, SliderStepsValidateAndTest)
{
    DlgBench b;
    b.dlg->slider()->setValue(3000); // below 512 × 10: raised without asking
    ASSERT_EQ(b.unit.calls.size(), 2u);
    EXPECT_EQ(b.unit.calls[1].set.signalPosition, 5120);
    EXPECT_EQ(b.dlg->slider()->value(), 5120);
    b.dlg->slider()->setValue(9000);
    ASSERT_EQ(b.unit.calls.size(), 3u);
    EXPECT_EQ(b.unit.calls[2].set.signalPosition, 9000);
    EXPECT_EQ(b.dlg->positionEdit()->text(), "9000");
}

TEST(CRTraceDlg, EnterDoesNotCloseOrPressAndEscapeCloses)
{
    DlgBench b;
    b.dlg->show();
    QApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(b.dlg.get()), static_cast<QWidget*>(b.dlg->testButton()),
                       static_cast<QWidget*>(b.dlg->closeButton()), static_cast<QWidget*>(b.dlg->channelEdit())}) {
        w->setFocus();
        key(w, Qt::Key_Return);
        key(w, Qt::Key_Enter);
        EXPECT_TRUE(b.dlg->isVisible()) << w->objectName().toStdString();
    }
    EXPECT_EQ(b.unit.calls.size(), 1u);
    key(b.dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(b.dlg->isVisible());
}

TEST(CRTraceDlg, SearchWithABadChannelShowsTheErrorBox)
{
    DlgBench b;
    for (const char* text : {"0", "9", "x"}) {
        b.ui.errors.clear();
        b.dlg->channelEdit()->setText(QString::fromLatin1(text));
        b.dlg->searchButton()->click();
        ASSERT_EQ(b.ui.errors.size(), 1u) << text;
        EXPECT_EQ(b.ui.errors[0], "Error: Channel number can be only between 1 - 8.");
    }
    EXPECT_EQ(b.unit.calls.size(), 1u);
    b.dlg->channelEdit()->setText("2");
    b.dlg->searchButton()->click();
    EXPECT_EQ(b.unit.calls.size(), 11u);
    EXPECT_EQ(b.unit.calls[1].channel, 1);
}

TEST(CRTraceDlg, CellsShowTheTracesThatCameAndNothingElse)
{
    DlgBench b;
    const QImage img = b.dlg->grab().toImage();
    const QRect a = b.dlg->traceArea();
    EXPECT_EQ(a.height(), 440 - 40);
    const auto l = tracecells::layoutCells(0, 0, a.width(), a.height(), 8);
    for (int c = 0; c < 8; ++c) {
        if (c < 3) {
            EXPECT_GT(inkInCell(img, l, c, qRgb(0, 0, 0)), 100) << "cell " << c;
            EXPECT_GT(inkInCell(img, l, c, qRgb(0, 0, 255)), 5) << "cell " << c; // the maximum line
        } else {
            EXPECT_EQ(inkInCell(img, l, c), 0) << "cell " << c;
        }
    }

    // The same trace resampled is squeezed into the cell's height: its peak
    // (sample 1) moves up only a little, its ink spreads over more columns
    // per row. Whatever the details, the picture changes.
    b.dlg->resamplingBox()->setChecked(true);
    b.dlg->testButton()->click();
    EXPECT_TRUE(b.logic.resampling());
    const QImage re = b.dlg->grab().toImage();
    EXPECT_NE(re.copy(a), img.copy(a));
}

TEST(CRTraceView, EightEmptyCellsWithoutAProfileAndTheChosenTraceWithOne)
{
    CRTraceView view;
    view.resize(800, 300);
    const auto l = tracecells::layoutCells(0, 0, 800, 300, 0);
    QImage img = view.grab().toImage();
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(inkInCell(img, l, c), 0);

    CProfileSet set;
    set.isOpen = true;
    std::mutex lock;
    bool measuring = false;
    for (int ch = 0; ch < 2; ++ch) {
        auto p = std::make_unique<CProfile>(ch, std::string(), 200);
        for (int t = 0; t < 3; ++t) {
            CTrace tr(200);
            for (int i = 0; i < 200; ++i)
                tr.data()[i] = std::int16_t(i == 40 * (t + 1) ? 20000 : 0);
            tr.samples = 200;
            p->AppendRecent(tr);
        }
        set.profiles.push_back(std::move(p));
    }
    view.setSource({&set, &lock, name, [&] { return measuring; }});
    view.setMouse(-1, 0, 0);
    img = view.grab().toImage();
    // Not measuring and no trace under the mouse: empty cells.
    EXPECT_EQ(inkInCell(img, l, 0), 0);

    // The trace under the mouse (column 1: peak at sample 80) with the cross at row 150 × 200 / 300.
    view.setMouse(1, 150, 300);
    img = view.grab().toImage();
    EXPECT_GT(inkInCell(img, l, 0, qRgb(255, 0, 0)), 20);
    EXPECT_GT(blueInRow(img, l, 0, 80), 5); // the maximum line at the peak's row
    EXPECT_EQ(inkInCell(img, l, 2), 0); // channels beyond the measurement stay empty

    // Measuring: the newest (peak at 120), no cross.
    measuring = true;
    view.update();
    img = view.grab().toImage();
    EXPECT_EQ(inkInCell(img, l, 0, qRgb(255, 0, 0)), 0);
    EXPECT_GT(blueInRow(img, l, 0, 120), 5);
    EXPECT_EQ(blueInRow(img, l, 0, 80), 0);
}

TEST(CRTraceDlg, SearchAgainstTheSimulatorDrawsTheDirectWaveNearTheTop)
{
    SimLink sim;
    RecordingUi ui;
    std::mutex linkLock;
    LinkTraceAcquirer unit(sim.link, ui, linkLock, {[] { return 8; }, [] { return 0; }, [] { return false; }});
    TraceTestLogic logic(unit, ui, 8);
    CRTraceDlg dlg(logic, 8, name, 512, 4, 6000, 10);
    dlg.resize(1000, 600);
    dlg.searchButton()->click();
    ASSERT_TRUE(ui.alerts.empty()) << ui.alerts.front();
    EXPECT_EQ(dlg.positionEdit()->text().toInt(), logic.signalPosition());
    const QImage img = dlg.grab().toImage();
    std::filesystem::create_directories(artefactFolder());
    EXPECT_TRUE(img.save(QString::fromStdString((artefactFolder() / "trace-test-after-search.png").string())));

    // Every channel shows its trace; in each the largest sample (the direct
    // wave's peak, 30 samples down plus its rise) carries the blue line.
    const QRect a = dlg.traceArea();
    const auto l = tracecells::layoutCells(0, 0, a.width(), a.height(), 8);
    for (int c = 0; c < 8; ++c) {
        EXPECT_GT(inkInCell(img, l, c, qRgb(0, 0, 0)), 200) << "cell " << c;
        int row = -1;
        for (int y = 0; y < l.cellHeight && row < 0; ++y)
            if (blueInRow(img, l, c, y) > 3)
                row = y;
        EXPECT_GE(row, 30) << "cell " << c;
        EXPECT_LE(row, 40) << "cell " << c;
    }
}
