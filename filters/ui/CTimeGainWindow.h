#pragma once
#include <QWidget>

// Draws the time gain table: gain 1024 reaches the right edge.
class CTimeGainWindow : public QWidget {
    Q_OBJECT
public:
    explicit CTimeGainWindow(QWidget* parent = nullptr);
    void SetCurve(const float* table, int count);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const float* m_table = nullptr;
    int m_count = 0;
};
