#pragma once
// The three value fields at the end of the toolbar, drawn over the main
// window's line edits: positioning (source, distance, fix quality, coloured
// warnings), measurement (time or wheel distance) and the workload gauge.

#include "PositionPaneLogic.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QTimer;

QColor paneColour(PaneColour c);

// Bold label and value fonts (12 and 23 pixels high).
class CEdit_Font : public QWidget {
    Q_OBJECT
public:
    // Covers `field` and follows its size.
    explicit CEdit_Font(QLineEdit* field);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    QFont labelFont() const;
    QFont valueFont() const;
};

class CDPosition : public CEdit_Font {
    Q_OBJECT
public:
    explicit CDPosition(QLineEdit* field);
    PositionPaneLogic& logic() { return m_logic; }
    // What a tick needs from the program (switches, stillness, legality).
    std::function<PositionPaneLogic::Inputs()> inputs;
    // Show: visible and ticking every 300 ms; Hide: hidden and still.
    void showPane();
    void hidePane();
    QTimer* timer() const { return m_timer; }
    // One tick now (the timer calls it).
    void tickNow();
    PositionPaneLogic::Paint lastPaint() const { return m_paint; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PositionPaneLogic m_logic;
    PositionPaneLogic::Paint m_paint;
    QTimer* m_timer;
};

class CMPosition : public CEdit_Font {
    Q_OBJECT
public:
    explicit CMPosition(QLineEdit* field);
    void setValue(float v, bool timeTrigger, bool metric);
    MeasurementPaneText text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MeasurementPaneText m_text{"Wheel:", "0.00m"};
};

class CWorkload : public CEdit_Font {
    Q_OBJECT
public:
    explicit CWorkload(QLineEdit* field);
    void setValue(float v);
    float value() const { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    float m_value = 0;
};
