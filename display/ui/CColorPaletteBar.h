#pragma once
// The palette manager's colour bar: draws the 64 cells of a CColorPalette with
// their outlines and amplitude labels and turns clicks into selections and
// nodes. A double click asks for a new colour of the selected cell.

#include "CColorPalette.h"

#include <QWidget>

class CColorPaletteBar : public QWidget {
    Q_OBJECT
public:
    explicit CColorPaletteBar(CColorPalette& model, QWidget* parent = nullptr);
    CColorPalette& model() { return m_model; }
    static constexpr int kCellWidth = 50;
    static constexpr int kLabelGap = 6;
    // Cells plus the widest label the bar can show, in its own font.
    static int neededWidth();

Q_SIGNALS:
    // Double click within the first 65 cell heights.
    void colourRequested(int cell);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    CColorPalette& m_model;
};
