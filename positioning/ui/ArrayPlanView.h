#pragma once
// A small plan of the array, seen from above with the direction of travel
// up: the channel midpoints (the outermost two, which bound the swath, in a
// stronger colour), the reference point, and the GPS antenna or prism at its
// offset. Beside it the three offsets to edit; the plan follows them.

#include "ArrayGeometry.h"

#include <QGroupBox>
#include <QWidget>

class QDoubleSpinBox;

class ArrayPlanView : public QWidget {
    Q_OBJECT
public:
    explicit ArrayPlanView(QWidget* parent = nullptr);
    void setGeometry(const ArrayGeometry& g);
    const ArrayGeometry& arrayGeometry() const { return m_geometry; }
    QSize sizeHint() const override { return {320, 200}; }
    // Where a plan position (m, right and forward of the reference point)
    // is drawn.
    QPointF toWidget(double right, double forward) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ArrayGeometry m_geometry;
};

class ArrayGeometryBox : public QGroupBox {
    Q_OBJECT
public:
    explicit ArrayGeometryBox(const ArrayGeometry& g, QWidget* parent = nullptr);
    // The settings with the offsets as edited.
    ArrayGeometrySettings settings() const;
    bool changed() const { return !(settings() == m_original.settings()); }
    ArrayPlanView* plan() const { return m_plan; }
    QDoubleSpinBox* forwardBox() const { return m_forward; }
    QDoubleSpinBox* rightBox() const { return m_right; }
    QDoubleSpinBox* upBox() const { return m_up; }
    // Gaps between swaths on the map count above this width (m); 0 stands
    // for one channel spacing.
    void setGapWidth(double metres);
    double gapWidth() const;
    QDoubleSpinBox* gapBox() const { return m_gap; }

private:
    void edited();

    ArrayGeometry m_original;
    ArrayPlanView* m_plan;
    QDoubleSpinBox* m_forward;
    QDoubleSpinBox* m_right;
    QDoubleSpinBox* m_up;
    QDoubleSpinBox* m_gap;
};
