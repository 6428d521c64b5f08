#pragma once
#include <QWidget>

class QLineEdit;
class QSlider;

// "Trace select": a slider over the traces of the preview block with the
// chosen index shown beside it.
class CTraceSelector : public QWidget {
    Q_OBJECT
public:
    explicit CTraceSelector(QWidget* parent = nullptr);
    void SetRange(int min, int max);
    QSlider* Slider() const { return m_slider; }
    QString ShownText() const;

signals:
    void traceSelected(int index);

private:
    void Moved(int value);

    QSlider* m_slider;
    QLineEdit* m_edit;
};
