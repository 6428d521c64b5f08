#pragma once
// "Trace Test": one trace of every channel side by side, the signal position
// ("&Time Zero") on a slider, and the search for the direct wave on one
// channel. Opening validates the given values and runs the first test.

#include "TraceCellPainter.h"
#include "TraceTestLogic.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

class CRTraceDlg : public QDialog {
    Q_OBJECT
public:
    // cellChannels: channels of the channel configuration (cells drawn);
    // channelName: the channel name table.
    CRTraceDlg(TraceTestLogic& logic, int cellChannels, std::function<std::string(int)> channelName,
               int samples, int stacks, int signalPosition, int steps, QWidget* parent = nullptr);
    ~CRTraceDlg() override;

    TraceTestLogic& logic() { return m_logic; }
    QPushButton* testButton() const { return m_test; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* searchButton() const { return m_search; }
    QCheckBox* resamplingBox() const { return m_resampling; }
    QLineEdit* channelEdit() const { return m_channel; }
    QSlider* slider() const { return m_slider; }
    QLineEdit* positionEdit() const { return m_position; }

    // The area the cells are drawn in: the client area above the controls.
    QRect traceArea() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TraceTestLogic::Controls readControls() const;
    void showValues();
    void onSlider(int value);

    TraceTestLogic& m_logic;
    int m_cellChannels;
    std::function<std::string(int)> m_channelName;
    TraceCellPainter m_painter;
    QPushButton* m_test;
    QPushButton* m_close;
    QPushButton* m_search;
    QCheckBox* m_resampling;
    QLineEdit* m_channel;
    QSlider* m_slider;
    QLineEdit* m_position;
    bool m_settingSlider = false;
};
