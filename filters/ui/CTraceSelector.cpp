/*
 * Pairs a horizontal slider with a read-only text that shows the chosen trace index, and passes
 * slider moves on as traceSelected. SetRange resets the slider to its minimum with signals
 * blocked, so listeners hear nothing about the reset.
 */
#include "CTraceSelector.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>

CTraceSelector::CTraceSelector(QWidget* parent) : QWidget(parent)
{
    auto* box = new QGroupBox(tr("Trace select"), this);
    m_slider = new QSlider(Qt::Horizontal, box);
    m_slider->setTickPosition(QSlider::NoTicks);
    m_edit = new QLineEdit(box);
    m_edit->setReadOnly(true);
    m_edit->setFixedWidth(40);
    auto* row = new QHBoxLayout(box);
    row->addWidget(m_slider, 1);
    row->addWidget(m_edit);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);
    // Focus given to the selector goes to the slider, so keyboard steps work once the selector is
    // focused.
    setFocusProxy(m_slider);
    connect(m_slider, &QSlider::valueChanged, this, &CTraceSelector::Moved);
    SetRange(0, 0);
}

void CTraceSelector::SetRange(int min, int max)
{
    m_slider->blockSignals(true);
    m_slider->setRange(min, max);
    m_slider->setSingleStep(1);
    // The page step is a tenth of the span by integer division: 0..24 gives 2, and any span under
    // 10 gives 0.
    m_slider->setPageStep((max - min) / 10);
    m_slider->setValue(min);
    m_slider->blockSignals(false);
    m_edit->setText(QString::asprintf("%d", min));
}

QString CTraceSelector::ShownText() const
{
    return m_edit->text();
}

void CTraceSelector::Moved(int value)
{
    // Clamps to the current range before the value is shown and emitted.
    value = std::clamp(value, m_slider->minimum(), m_slider->maximum());
    m_edit->setText(QString::asprintf("%d", value));
    emit traceSelected(value);
}
