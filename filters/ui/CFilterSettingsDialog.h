#pragma once
#include "CFilterSettingsModel.h"

#include <QDialog>

#include <vector>

class CCustomGainWindow;
class CFilter;
class CTimeGainWindow;
class CTraceSelector;
class CTraceWindow;
class QLabel;
struct PreviewState;

// The settings dialog of every filter: the fields of its model, the trace
// preview with the trace selector and the extra curve windows.
class CFilterSettingsDialog : public QDialog {
    Q_OBJECT
public:
    CFilterSettingsDialog(CFilter& filter, PreviewState& preview, QWidget* parent = nullptr);
    ~CFilterSettingsDialog() override;

    CFilterSettingsModel& Model() { return m_model; }
    QWidget* FieldWidget(int i) const { return m_widgets[static_cast<std::size_t>(i)]; }
    CTraceWindow* TraceWindow() const { return m_trace; }
    CTraceSelector* Selector() const { return m_selector; }
    CCustomGainWindow* GainEditor() const { return m_gainEditor; }
    QLabel* GainSampleLabel() const { return m_gainSample; }
    QLabel* GainValueLabel() const { return m_gainValue; }

    // Reads every field; shows the range message for the first bad one.
    bool ReadFields();
    // The operator left field i.
    void FieldLeft(int i);

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The curve command of a plain key press, 0 for other keys.
    static int CurveCommandOfKey(int key, Qt::KeyboardModifiers modifiers);
    void ShowFields();
    void ShowPreview();
    void ShowGainInfo();
    void CurveCommand(int cmd);

    CFilterSettingsModel m_model;
    std::vector<QWidget*> m_widgets;
    CTraceWindow* m_trace = nullptr;
    CTraceSelector* m_selector = nullptr;
    CTimeGainWindow* m_gainCurve = nullptr;
    CCustomGainWindow* m_gainEditor = nullptr;
    QLabel* m_gainSample = nullptr;
    QLabel* m_gainValue = nullptr;
    bool m_validating = false;
};
