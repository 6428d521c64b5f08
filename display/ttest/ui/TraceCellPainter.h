#pragma once
// Paints the wiggle cells of the trace view and the trace test: the frame
// with its separators, and each cell composed off screen and copied in one
// operation so a cell repainted during a measurement does not flicker.

#include "TraceCells.h"

#include <QFont>
#include <QImage>
#include <QString>

class QPainter;

class TraceCellPainter {
public:
    TraceCellPainter();

    // White area with a black outline, and the separator pairs between cells.
    static void drawFrame(QPainter& p, const tracecells::CellLayout& l);

    // Starts cell composition: a white cw × ch image.
    void begin(const tracecells::CellLayout& l);
    // The curve and the dotted line at the largest sample.
    void curve(const std::int16_t* s, int n, bool resampling);
    // The channel name and "DC: %d", rotated to run upward.
    void texts(const QString& name, int dc);
    // The red cross at the sample under the mouse.
    void cross(const tracecells::Cross& c);
    // Copies the composed cell to cell i of the layout.
    void end(QPainter& p, const tracecells::CellLayout& l, int i);

    const QImage& cellImage() const { return m_cell; }

private:
    QImage m_cell;
    QFont m_font;
    std::vector<tracecells::Point> m_points;
    int m_cw = 0, m_ch = 0;
};
