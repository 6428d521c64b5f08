/*
 * Drives the filter settings models, editors and Qt dialogs through the shared preview state and
 * synthetic key and mouse events. Preview fills ThePreviewState with a ramp and resets it on
 * destruction. OnNextModal must be armed before the call that opens a modal dialog, because exec
 * blocks: its queued timer fires inside that dialog's event loop, records the title in Seen, acts,
 * and rejects the dialog if it is still open. The tests cover the settings model rules and the
 * preview coordinates and picking, then the editors, the settings and manager dialogs, and the
 * C-style list functions.
 */
#include "FilterTestUtil.h"

#include "CAGCFilter.h"
#include "CCustomGainEditor.h"
#include "CCustomGainFilter.h"
#include "CCustomGainWindow.h"
#include "CDCFilter.h"
#include "CDelMeanFilter.h"
#include "CFIRFilter.h"
#include "CFilterFactory.h"
#include "CFilterManagerDialog.h"
#include "CFilterManagerModel.h"
#include "CFilterSettingsDialog.h"
#include "CFilterSettingsModel.h"
#include "CMeanFilter.h"
#include "CMedianFilter.h"
#include "CThresholdFilter.h"
#include "CTracePlot.h"
#include "CTraceSelector.h"
#include "CTraceWindow.h"
#include "FilterList.h"
#include "FilterRegistry.h"
#include "PreviewState.h"
#include "TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using delva::test::TempDir;
using delva::test::writeFileBytes;
using filtertest::WarningRecorder;

namespace {
// Preview material: traces × samples with a recognisable ramp.
struct Preview {
    // Fills the input with i % 97, so values run 0..96; the output is zeroed and the state marked
    // active.
    Preview(int samples, int traces)
    {
        PreviewState& st = ThePreviewState();
        st.info = filtertest::Info(samples, traces);
        st.input.assign(static_cast<std::size_t>(samples) * traces, 0.0f);
        for (std::size_t i = 0; i < st.input.size(); ++i)
            st.input[i] = static_cast<float>(i % 97);
        st.output.assign(st.input.size(), 0.0f);
        st.active = true;
    }
    // Resets the global state so that no preview outlives the test, which later tests check
    // through active being false.
    ~Preview() { ThePreviewState() = PreviewState{}; }
};

// Runs action on the next modal dialog once it is shown (then closes it if
// the action did not). Collects the captions of the dialogs seen.
std::vector<std::string>& Seen()
{
    // Persists across tests; callers only read the last entry.
    static std::vector<std::string> seen;
    return seen;
}
void OnNextModal(std::function<void(QDialog&)> action)
{
    // A zero-delay timer fires once the event loop runs, which for a modal dialog is inside its
    // exec; when no modal is up yet, the lambda queues itself again.
    QTimer::singleShot(0, [action] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            OnNextModal(action);
            return;
        }
        Seen().push_back(dlg->windowTitle().toStdString());
        action(*dlg);
        // Rejecting ends exec, so the call that opened the dialog returns to the test.
        if (dlg->isVisible())
            dlg->reject();
    });
}
// A key as the window system hands it on: through QApplication, so the
// shortcut map and the event filters see it before the widget.
void Press(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &up);
}
// Shows the dialog as the operator gets it: active, with the focus where the
// dialog puts it (or on `focus`).
void ShowActive(QWidget& dlg, QWidget* focus = nullptr)
{
    dlg.show();
    dlg.activateWindow();
    // The first pass lets the show and activation settle so the dialog's own focus is applied; the
    // second applies the focus set here.
    QApplication::processEvents();
    if (focus)
        focus->setFocus();
    QApplication::processEvents();
}
// Index of the field with this id, or -1 when the model has none.
int Field(CFilterSettingsModel& m, int id)
{
    for (std::size_t i = 0; i < m.Fields().size(); ++i)
        if (m.Fields()[i].id == id)
            return static_cast<int>(i);
    return -1;
}
} // namespace

// ---------- settings model ----------

TEST(SettingsModel, DCShowsAutomaticWindowAndOkStoresIt)
{
    Preview pv(512, 3);
    CDCFilter f;
    CFilterSettingsModel m(f, ThePreviewState());
    EXPECT_EQ(m.Caption(), "DC filter settings");
    // 512 samples give the automatic window 409..511, which the model shows in place of the stored
    // zeros and OK writes into the filter.
    EXPECT_EQ(m.Fields()[0].value, 409);
    EXPECT_EQ(m.Fields()[1].value, 511);
    m.Ok();
    EXPECT_EQ(f.start, 409);
    EXPECT_EQ(f.end, 511);
}

TEST(SettingsModel, CrossRules)
{
    Preview pv(512, 50);
    std::string err;
    {
        CDCFilter f;
        CFilterSettingsModel m(f, ThePreviewState());
        ASSERT_TRUE(m.SetFieldText(1, "100", err));
        ASSERT_TRUE(m.SetFieldText(0, "150", err));
        m.FieldLeft(0);
        // Leaving start at 150 with end at 100 pushes end to start + 1.
        EXPECT_EQ(m.Fields()[1].value, 151);
        m.Cancel();
        EXPECT_EQ(f.end, 0); // copy kind: the filter is untouched until OK
    }
    {
        CCustomGainFilter f;
        CFilterSettingsModel m(f, ThePreviewState());
        ASSERT_TRUE(m.SetFieldText(1, "20", err));
        ASSERT_TRUE(m.SetFieldText(0, "30", err));
        m.FieldLeft(0);
        // For custom gain, a lower limit above the upper one raises the upper limit to equal it.
        EXPECT_EQ(m.Fields()[1].value, 30);
    }
    {
        CDelMeanFilter f;
        f.entire = 0;
        f.first = 3;
        f.last = 7;
        CFilterSettingsModel m(f, ThePreviewState());
        EXPECT_TRUE(m.Fields()[1].enabled);
        m.SetChoice(0, 1);
        // Choosing the whole-block mode disables the range and shows 0..49 for 50 traces;
        // switching back restores 3 and 7.
        EXPECT_FALSE(m.Fields()[1].enabled);
        EXPECT_EQ(m.Fields()[1].value, 0);
        EXPECT_EQ(m.Fields()[2].value, 49);
        m.SetChoice(0, 0);
        EXPECT_EQ(m.Fields()[1].value, 3);
        EXPECT_EQ(m.Fields()[2].value, 7);
        ASSERT_TRUE(m.SetFieldText(1, "9", err));
        m.FieldLeft(1);
        // First 9 past last 7 pushes last to first + 1.
        EXPECT_EQ(m.Fields()[2].value, 10);
    }
}

TEST(SettingsModel, FieldRangesRefuseBadText)
{
    Preview pv(256, 4);
    CAGCFilter f;
    CFilterSettingsModel m(f, ThePreviewState());
    struct Case {
        const char* text;
        bool ok;
    };
    for (const Case& c : {Case{"600", false}, Case{"500", true}, Case{"-1", false}, Case{"12x", false},
                          Case{"", false}, Case{" 7 ", true}, Case{"99999999999999999999", false}}) {
        std::string err;
        // Field id 4065 is the window field, at index 1 as the last check shows; surrounding
        // spaces are accepted, while overflow, a suffix or empty text are refused with the range
        // message.
        EXPECT_EQ(m.SetFieldText(Field(m, 4065), c.text, err), c.ok) << c.text;
        if (!c.ok)
            EXPECT_EQ(err, "Enter an integer between 0 and 500.");
    }
    EXPECT_EQ(m.Fields()[1].value, 7);
}

TEST(SettingsModel, LiveFilterRestoredOnCancel)
{
    Preview pv(64, 20);
    CMeanFilter f;
    f.index = 1;
    {
        CFilterSettingsModel m(f, ThePreviewState());
        // In live mode each change goes into the filter at once, so the preview runs the real
        // object.
        EXPECT_TRUE(m.Live());
        m.SetChoice(0, 3); // "9 x 9"
        EXPECT_EQ(f.index, 3);
        m.Cancel();
    }
    EXPECT_EQ(f.index, 1);
    CFIRFilter fir;
    fir.enabled = 0;
    {
        CFilterSettingsModel m(fir, ThePreviewState());
        std::string err;
        ASSERT_TRUE(m.SetFieldText(0, "41", err));
        m.FieldLeft(0);
        EXPECT_EQ(fir.high, 41);
        fir.enabled = 1;
        m.Cancel();
    }
    // Cancel restores the filter as it was when the model was built, including enabled, which was
    // changed directly on the filter and not through the model.
    EXPECT_EQ(fir.high, 15);
    EXPECT_EQ(fir.enabled, 0);
}

TEST(SettingsModel, PreviewScopes)
{
    Preview pv(8, 3);
    // selected trace: one trace of the input through the working filter
    CThresholdFilter th;
    th.level = 50;
    CFilterSettingsModel m(th, ThePreviewState());
    m.TraceSelected(2);
    const float* shown = m.ShownTrace();
    ASSERT_NE(shown, nullptr);
    const float* in = ThePreviewState().input.data() + 16;
    // Trace 2 starts at index 16, so its ramp is 16..23, all at or below 50: every shown sample is
    // 0.
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(shown[s], std::fabs(in[s]) <= 50 ? 0.f : in[s]);
    // whole block: the filter sees all traces, and selecting shows trace 1
    // of that result without running the filter again
    std::vector<float> expected(ThePreviewState().input.size());
    CMedianFilter reference;
    reference.Apply(ThePreviewState().input.data(), expected.data(), &ThePreviewState().info);
    CMedianFilter med;
    CFilterSettingsModel mm(med, ThePreviewState());
    mm.Refresh();
    // Overwriting the input after Refresh proves TraceSelected reads the cached block result and
    // does not filter again.
    std::fill(ThePreviewState().input.begin(), ThePreviewState().input.end(), 1000.f);
    mm.TraceSelected(1);
    ASSERT_NE(mm.ShownTrace(), nullptr);
    EXPECT_EQ(std::vector<float>(mm.ShownTrace(), mm.ShownTrace() + 8),
              std::vector<float>(expected.begin() + 8, expected.begin() + 16));
    // picking: DC carries start and end in one value
    CDCFilter dc;
    CFilterSettingsModel md(dc, ThePreviewState());
    // Low 16 bits carry the start and high bits the end: (5 << 16) | 2 gives start 2 and end 5.
    md.ValuePicked((5u << 16) | 2u);
    EXPECT_EQ(md.Fields()[0].value, 2);
    EXPECT_EQ(md.Fields()[1].value, 5);
}

TEST(SettingsModel, CustomGainInfo)
{
    Preview pv(640, 2);
    CCustomGainFilter f;
    f.curve[4] = 0.5f;
    CFilterSettingsModel m(f, ThePreviewState());
    // With 640 samples point 4 lies at sample 80; its gain is 1 + 0.5 × 19 = 10.50.
    EXPECT_EQ(m.GainInfoSample(4), "80");
    EXPECT_EQ(m.GainInfoGain(4), "10.50");
    std::vector<float> curve(32, 1.0f);
    m.SetCurve(curve);
    EXPECT_EQ(m.GainInfoGain(0), "20.00");
    EXPECT_EQ(f.curve[0], 0.0f); // copy kind
    m.Ok();
    EXPECT_EQ(f.curve[0], 1.0f);
}

// ---------- preview coordinates and picking ----------

TEST(TracePlot, CoordinatesAndPicking)
{
    for (int w : {100, 173, 400, 1000}) {
        EXPECT_EQ(CTracePlot::X(0.f, w), w / 2);
        // Amplitude 0 maps to the middle column and 32767 to the rightmost, at every width tried.
        EXPECT_EQ(CTracePlot::X(32767.f, w), w - 1);
    }
    // Positions below the bottom or above the top clamp to the last or first sample.
    EXPECT_EQ(CTracePlot::SampleAt(300, 512, 200), 511); // below the bottom edge
    EXPECT_EQ(CTracePlot::SampleAt(-4, 512, 200), 0);
    CTracePlot::DCPick dc;
    dc.Down(300);
    dc.Move(100);
    // A drag from 300 up to 100 packs 100 in the low half and 300 in the high half.
    const uint32_t v = dc.Up(512);
    EXPECT_EQ(v & 0xFFFF, 100u);
    EXPECT_EQ(v >> 16, 300u);
    CTracePlot::ThresholdPick th;
    th.Down(200, 400);
    th.Move(5000, 400);
    // Moving far to either side gives the same capped level, 32767.
    EXPECT_EQ(th.level, 32767.f);
    th.Move(-5000, 400);
    EXPECT_EQ(th.level, 32767.f);
    th.Move(300, 400);
    // A move 100 pixels from x 200 on a 400-pixel width gives 100 × 65535 / 400.
    EXPECT_EQ(th.level, static_cast<float>(100 * 65535 / 400));
}

TEST(CustomGainEditor, KeysAndDragging)
{
    CCustomGainEditor e;
    e.SetValues(std::vector<float>(32, 0.0f));
    // Previous at point 0 stays at 0; eleven Raise steps of 0.1 stop at 1.0, and forty Next steps
    // stop at the last point, 31.
    e.Apply(CCustomGainEditor::Previous);
    EXPECT_EQ(e.Selected(), 0);
    for (int i = 0; i < 11; ++i)
        e.Apply(CCustomGainEditor::Raise);
    EXPECT_FLOAT_EQ(e.Values()[0], 1.0f);
    for (int i = 0; i < 40; ++i)
        e.Apply(CCustomGainEditor::Next);
    EXPECT_EQ(e.Selected(), 31);
    // PageUp is reported as not handled.
    EXPECT_FALSE(e.Apply(CCustomGainEditor::PageUp));
    e.Apply(CCustomGainEditor::One);
    EXPECT_FLOAT_EQ(e.Values()[31], 1.0f);
    e.Apply(CCustomGainEditor::Zero);
    EXPECT_FLOAT_EQ(e.Values()[31], 0.0f);
    // pick point 3 on a 200 × 316 area, then drag beyond both edges
    int x = 0, y = 0;
    e.PointAt(3, 200, 316, x, y);
    // A press 20 pixels to the side of point 3 misses and returns false; one 2 pixels off picks
    // it.
    EXPECT_FALSE(e.Press(x + 20, y, 200, 316));
    ASSERT_TRUE(e.Press(x + 2, y - 2, 200, 316));
    EXPECT_EQ(e.Selected(), 3);
    e.Drag(-30, 200);
    // Dragging past either edge clamps the value to 0 or 1.
    EXPECT_EQ(e.Values()[3], 0.0f);
    e.Drag(260, 200);
    EXPECT_EQ(e.Values()[3], 1.0f);
    EXPECT_TRUE(e.Release());
    // Release is true only while a drag is in progress.
    EXPECT_FALSE(e.Release());
}

TEST(TraceSelector, PageStepIsATenthOfTheRange)
{
    CTraceSelector sel;
    sel.SetRange(0, 49);
    int last = -1;
    QObject::connect(&sel, &CTraceSelector::traceSelected, [&](int i) { last = i; });
    sel.Slider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // The range 0..49 gives a page step of 49 / 10 = 4 in integer division.
    EXPECT_EQ(last, 4);
    EXPECT_EQ(sel.ShownText(), "4");
    sel.Slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(last, 49);
}

// ---------- dialogs ----------

TEST(SettingsDialog, FieldLeftWithBadValueKeepsPreviewAndWarns)
{
    Preview pv(128, 5);
    CAGCFilter f;
    CFilterSettingsDialog dlg(f, ThePreviewState());
    EXPECT_EQ(dlg.windowTitle(), "AGC filter settings");
    auto* window = qobject_cast<QLineEdit*>(dlg.FieldWidget(1));
    ASSERT_NE(window, nullptr);
    window->setText("600");
    // Accepts the range message box, whose title is the dialog caption as the next line checks.
    OnNextModal([](QDialog& box) { box.accept(); }); // the range message
    dlg.FieldLeft(1);
    EXPECT_EQ(Seen().back(), "AGC filter settings");
    // The refused 600 leaves the stored window at its default of 21.
    EXPECT_EQ(dlg.Model().Fields()[1].value, 21);
    window->setText("31");
    // Accepting reads the edit text into the filter without a separate FieldLeft.
    dlg.accept();
    EXPECT_EQ(f.window, 31);
}

TEST(SettingsDialog, CustomGainKeysMoveTheCurve)
{
    Preview pv(64, 3);
    CCustomGainFilter f;
    CFilterSettingsDialog dlg(f, ThePreviewState());
    ASSERT_NE(dlg.GainEditor(), nullptr);
    dlg.GainEditor()->Command(CCustomGainEditor::Raise);
    dlg.GainEditor()->Command(CCustomGainEditor::Raise);
    EXPECT_NEAR(dlg.GainEditor()->Values()[0], 0.2f, 1e-6);
    // Two Raise steps set point 0 to 0.2, so the label shows 1 + 0.2 × 19.
    EXPECT_EQ(dlg.GainValueLabel()->text(), "4.80"); // 1 + 0.2 × 19
    dlg.accept();
    EXPECT_NEAR(f.curve[0], 0.2f, 1e-6);
}

TEST(SettingsDialog, CustomGainKeysActOnTheCurveExceptOnTheTraceSelector)
{
    Preview pv(64, 20);
    CCustomGainFilter f;
    CFilterSettingsDialog dlg(f, ThePreviewState());
    auto* low = qobject_cast<QLineEdit*>(dlg.FieldWidget(0));
    ASSERT_NE(low, nullptr);
    ShowActive(dlg, low);
    ASSERT_EQ(QApplication::focusWidget(), low);
    const QString lowText = low->text();

    // A focused limit field: all six commands reach the curve.
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
        Press(low, key);
    EXPECT_EQ(dlg.GainEditor()->Selected(), 1);
    EXPECT_NEAR(dlg.GainEditor()->Values()[1], 0.1f, 1e-6);
    Press(low, Qt::Key_End);
    EXPECT_EQ(dlg.GainEditor()->Values()[1], 1.0f);
    Press(low, Qt::Key_Up);
    Press(low, Qt::Key_End);
    Press(low, Qt::Key_Home);
    EXPECT_EQ(dlg.GainEditor()->Selected(), 0);
    EXPECT_EQ(dlg.GainEditor()->Values()[0], 0.0f);
    // The limit field's text is untouched, so these keys went to the curve rather than to the
    // edit.
    EXPECT_EQ(low->text(), lowText);

    // The trace selector keeps its line keys, and the curve stays.
    QWidget* slider = dlg.Selector()->Slider();
    slider->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), slider);
    const std::vector<float> curve = dlg.GainEditor()->Values();
    Press(slider, Qt::Key_Up);
    Press(slider, Qt::Key_Up);
    Press(slider, Qt::Key_Right);
    // On the slider Up and Right step the trace up and Down and Left step it down: three steps up
    // give 3; End goes to trace 19, one Left gives 18.
    EXPECT_EQ(dlg.Selector()->ShownText(), "3");
    Press(slider, Qt::Key_Down);
    EXPECT_EQ(dlg.Selector()->ShownText(), "2");
    Press(slider, Qt::Key_End);
    Press(slider, Qt::Key_Left);
    EXPECT_EQ(dlg.Selector()->ShownText(), "18");
    Press(slider, Qt::Key_Home);
    EXPECT_EQ(dlg.Selector()->ShownText(), "0");
    EXPECT_EQ(dlg.GainEditor()->Values(), curve);
    EXPECT_EQ(dlg.GainEditor()->Selected(), 0);
    dlg.reject();
}

TEST(ManagerModel, AvailableSortedAndSelectionRules)
{
    FilterList list;
    CFilterManagerModel m(list);
    // All 13 filter kinds are offered, sorted by name from AGC to Triangular FIR.
    ASSERT_EQ(m.AvailableFilters().size(), 13u);
    EXPECT_EQ(m.AvailableFilters().front().name, "AGC");
    EXPECT_EQ(m.AvailableFilters().back().name, "Triangular FIR");
    EXPECT_FALSE(m.EditEnabled());
    EXPECT_FALSE(m.RemoveEnabled());
    EXPECT_EQ(m.Add(), -1); // nothing selected
    for (int i = 0; i < 3; ++i) {
        m.SelectAvailable(i);
        // Add returns the applied index of the new entry, here 0, 1 and 2.
        EXPECT_EQ(m.Add(), i);
    }
    EXPECT_EQ(m.AppliedSelection(), 2);
    ASSERT_TRUE(m.Remove());
    // After removing the selected last entry, the selection moves to the new last one.
    EXPECT_EQ(m.AppliedSelection(), 1);
    EXPECT_EQ(m.AppliedNames().size(), 2u);
}

TEST(ManagerDialog, AddOpensSettingsAndKeepsFilterAfterCancel)
{
    FilterList list;
    std::vector<int16_t> data(64 * 4, 10);
    const MeasureInfo mi = filtertest::Info(64, 4);
    CFilterManagerDialog dlg(list, data.data(), mi);
    EXPECT_EQ(dlg.windowTitle(), "Filter Manager");
    EXPECT_EQ(dlg.AvailableList()->count(), 13);
    EXPECT_FALSE(dlg.EditButton()->isEnabled());
    EXPECT_FALSE(dlg.AddButton()->isEnabled());
    const auto median = dlg.AvailableList()->findItems("Median", Qt::MatchExactly);
    ASSERT_EQ(median.size(), 1);
    dlg.AvailableList()->setCurrentItem(median[0]);
    EXPECT_TRUE(dlg.AddButton()->isEnabled());
    // Rejects the settings dialog that Add opens; the filter must stay in the list with its
    // defaults.
    OnNextModal([](QDialog& d) { d.reject(); });
    dlg.Add();
    EXPECT_EQ(Seen().back(), "Median filter settings");
    ASSERT_EQ(list.filters.size(), 1u);
    EXPECT_EQ(static_cast<CMedianFilter&>(*list.filters[0]).index, 0);
    EXPECT_EQ(dlg.AppliedList()->currentRow(), 0);
    EXPECT_TRUE(dlg.RemoveButton()->isEnabled());
    // The preview state is active only while the settings dialog runs.
    EXPECT_FALSE(ThePreviewState().active); // cleared after the dialog
}

TEST(ManagerDialog, FocusedListsActOnTheSelectionOnly)
{
    FilterList list;
    list.filters.push_back(std::make_unique<CAGCFilter>());
    list.filters.push_back(std::make_unique<CDCFilter>());
    std::vector<int16_t> data(64 * 4, 10);
    const MeasureInfo mi = filtertest::Info(64, 4);
    CFilterManagerDialog dlg(list, data.data(), mi);
    ShowActive(dlg, dlg.AvailableList());
    ASSERT_EQ(QApplication::focusWidget(), dlg.AvailableList());
    // The focused list has a current item, but nothing is chosen yet.
    EXPECT_FALSE(dlg.AddButton()->isEnabled());
    // Were a filter added, its settings dialog would open: close it.
    QTimer::singleShot(0, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    });
    Press(dlg.AvailableList(), Qt::Key_Space);
    QApplication::processEvents();
    // Space on a current item that was never chosen adds nothing.
    EXPECT_EQ(list.filters.size(), 2u);

    dlg.AppliedList()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), dlg.AppliedList());
    EXPECT_FALSE(dlg.EditButton()->isEnabled());
    EXPECT_FALSE(dlg.RemoveButton()->isEnabled());
    Press(dlg.AppliedList(), Qt::Key_Delete);
    EXPECT_EQ(list.filters.size(), 2u);
    // Choosing with the keyboard selects, and then the keys act.
    Press(dlg.AppliedList(), Qt::Key_Down);
    EXPECT_TRUE(dlg.RemoveButton()->isEnabled());
    // Down moves to DC and chooses it, so Delete removes DC and leaves AGC.
    Press(dlg.AppliedList(), Qt::Key_Delete);
    ASSERT_EQ(list.filters.size(), 1u);
    EXPECT_STREQ(list.filters[0]->GetName(), CAGCFilter().GetName());

    dlg.AvailableList()->setFocus();
    QApplication::processEvents();
    // End chooses the last available filter, Triangular FIR, which enables Add.
    Press(dlg.AvailableList(), Qt::Key_End);
    ASSERT_TRUE(dlg.AddButton()->isEnabled());
    OnNextModal([](QDialog& d) { d.reject(); });
    Press(dlg.AvailableList(), Qt::Key_Space);
    EXPECT_EQ(Seen().back(), "Triangular FIR filter settings");
    EXPECT_EQ(list.filters.size(), 2u);
    dlg.reject();
}

TEST(ManagerDialog, LoadFailureWarnsAndKeepsList)
{
    TempDir dir;
    FilterList list;
    list.filters.push_back(std::make_unique<CAGCFilter>());
    // A null data pointer with 0 × 0 info is enough for file operations.
    CFilterManagerDialog dlg(list, nullptr, filtertest::Info(0, 0));
    writeFileBytes(dir / "bad.fdf", "FILTER:10\nSCALE:1\n");
    OnNextModal([](QDialog& d) { d.accept(); });
    // A broken file returns false, shows one error box and leaves the existing list unchanged.
    EXPECT_FALSE(dlg.LoadFrom(QString::fromStdString((dir / "bad.fdf").string())));
    EXPECT_EQ(Seen().back(), "File load error");
    EXPECT_EQ(list.filters.size(), 1u);
    OnNextModal([](QDialog& d) { d.accept(); });
    // Saving into a folder that does not exist fails with a save error box.
    EXPECT_FALSE(dlg.SaveTo(QString::fromStdString((dir / "none" / "x.fdf").string())));
    EXPECT_EQ(Seen().back(), "File save error");
}

TEST(FilterListEditExport, CancelLeavesCallerListAndOkReplacesIt)
{
    TempDir dir;
    writeFileBytes(dir / "two.fdf", "FILTER:12\nLEVEL:3\nFILTER:11\nLOW:5\nHIGH:15\n");
    HFILTERLIST list = FilterListCreate();
    std::vector<int16_t> data(32 * 3, 1);
    const MeasureInfo mi = filtertest::Info(32, 3);
    const std::string path = (dir / "two.fdf").string();
    for (bool ok : {false, true}) {
        OnNextModal([&](QDialog& d) {
            auto& mgr = dynamic_cast<CFilterManagerDialog&>(d);
            mgr.LoadFrom(QString::fromStdString(path));
            ok ? d.accept() : d.reject();
        });
        // Rejecting returns 0 and keeps the caller's list empty although the dialog loaded two
        // filters; accepting returns 1 and copies them in.
        EXPECT_EQ(FilterListEdit(list, nullptr, data.data(), mi), ok ? 1 : 0);
        EXPECT_EQ(FilterListGetSize(list), ok ? 2 : 0);
    }
    // the list now carries the loaded file name: saving with null writes there
    writeFileBytes(dir / "two.fdf", "");
    EXPECT_EQ(FilterListSave(list, nullptr), 1);
    EXPECT_EQ(delva::test::readFileBytes(dir / "two.fdf"), "FILTER:12\r\nLEVEL:3\r\nFILTER:11\r\nLOW:5\r\nHIGH:15\r\n");
    FilterListDestroy(list);
}

TEST(SettingsDialog, UnregisteredFilterIsNotEditable)
{
    class CPlain : public CFilter {
    public:
        const char* GetName() const override { return "plain"; }
        int GetId() const override { return 99; }
        bool Load(CLineReader&) override { return true; }
        bool Save(CLineWriter&) const override { return true; }
    } plain;
    WarningRecorder rec;
    // A CFilter with no registered editor refuses to edit and posts exactly one warning, caption
    // and text joined by '|'.
    EXPECT_FALSE(plain.Edit(nullptr));
    ASSERT_EQ(rec.Texts().size(), 1u);
    EXPECT_EQ(rec.Texts()[0], "Not implemented|Editing of this filter is not yet implemented");
}

TEST(FilterListEditFilterExport, PreviewIsProcessedByEarlierEnabledFilters)
{
    TempDir dir;
    // threshold 5 (disabled below), then AGC: the AGC dialog previews data the
    // threshold did not touch
    writeFileBytes(dir / "l.fdf", "FILTER:12\nLEVEL:5\nFILTER:12\nLEVEL:3\nFILTER:10\nSCALE:5000\nWINDOW:21\n");
    HFILTERLIST list = FilterListCreate();
    ASSERT_EQ(FilterListLoad(list, (dir / "l.fdf").string().c_str()), 1);
    FilterInfo* info = FilterInfoCreate();
    ASSERT_EQ(FilterListGetFilter(list, info, 0), 1);
    *info->enabled = 0;
    std::vector<int16_t> data = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<float> seen;
    OnNextModal([&](QDialog& d) {
        seen = ThePreviewState().input;
        EXPECT_EQ(d.windowTitle(), "AGC filter settings");
        d.accept();
    });
    EXPECT_EQ(FilterListEditFilter(list, nullptr, data.data(), filtertest::Info(8, 1), 2), 1);
    // Only the enabled threshold at level 3 runs before the AGC: 1, 2 and 3 are at or below the
    // level and become 0, while 4..8 pass.
    EXPECT_EQ(seen, (std::vector<float>{0, 0, 0, 4, 5, 6, 7, 8}));
    EXPECT_FALSE(ThePreviewState().active);
    FilterInfoDestroy(info);
    FilterListDestroy(list);
}

TEST(TraceWindows, MouseDragReportsPickedValues)
{
    std::vector<float> trace(512, 0.0f);
    auto drag = [](QWidget& w, QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, w.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&w, &press);
        QMouseEvent move(QEvent::MouseMove, to, w.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, w.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(&w, &release);
    };
    CDCTraceWindow dc;
    dc.resize(100, 512);
    dc.Update(trace.data(), 512);
    uint32_t got = 0;
    QObject::connect(&dc, &CTraceWindow::valuePicked, [&](uint32_t v) { got = v; });
    // A 512-high window over 512 samples maps pixels straight to samples: the drag from 300 to 100
    // yields start 100 and end 300.
    drag(dc, QPoint(50, 300), QPoint(50, 100));
    EXPECT_EQ(got & 0xFFFF, 100u);
    EXPECT_EQ(got >> 16, 300u);

    CTimeGainTraceWindow tg;
    tg.resize(100, 256);
    tg.Update(trace.data(), 512);
    QObject::connect(&tg, &CTraceWindow::valuePicked, [&](uint32_t v) { got = v; });
    drag(tg, QPoint(50, 10), QPoint(50, 400)); // below the bottom edge
    // A release below the 256-pixel height clamps to the last of the 512 samples.
    EXPECT_EQ(got, 511u);
}

TEST(SettingsDialog, EveryFilterOpensWithItsCaptionAndOkKeepsItsValues)
{
    const std::pair<int, const char*> captions[] = {
        {1, "DC filter settings"},          {2, "Time gain filter settings"},
        {8, "Delete mean trace filter settings"}, {4, "Average filter settings"},
        {5, "Median filter settings"},      {6, "Moving average filter settings"},
        {7, "Moving median filter settings"}, {3, "Custom gain filter settings"},
        {10, "AGC filter settings"},        {12, "Threshold filter settings"},
        {11, "FIR filter settings"},        {14, "Triangular FIR filter settings"},
        {13, "HFIR filter settings"}};
    Preview pv(300, 12);
    TempDir dir;
    for (const auto& [id, caption] : captions) {
        FilterList list;
        list.filters.push_back(FindFactoryById(id)->Create());
        CFilter& f = *list.filters[0];
        // An explicit DC window, since OK stores the automatic window in place of zeros and the
        // saved file would then differ.
        if (id == 1) {
            static_cast<CDCFilter&>(f).start = 3; // not the automatic window
            static_cast<CDCFilter&>(f).end = 9;
        }
        // Leaves whole-block mode, in which the range fields show 0..11 for 12 traces in place of
        // the filter's stored first and last.
        if (id == 8)
            static_cast<CDelMeanFilter&>(f).entire = 0;
        const auto before = (dir / "before.fdf").string(), after = (dir / "after.fdf").string();
        ASSERT_TRUE(list.Save(before));
        {
            CFilterSettingsDialog dlg(f, ThePreviewState());
            EXPECT_EQ(dlg.windowTitle().toStdString(), caption);
            EXPECT_NE(dlg.Model().ShownTrace(), nullptr) << caption;
            dlg.accept();
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << caption;
        }
        ASSERT_TRUE(list.Save(after));
        // Opening the dialog and accepting without edits must leave the saved file byte-for-byte
        // the same.
        EXPECT_EQ(delva::test::readFileBytes(after), delva::test::readFileBytes(before)) << caption;
    }
}
