/*
 * Edits one parameter set through MeasurementSettingsLogic. The three sliders pass their positions
 * to the logic, and refresh() reads positions and derived values back, so every number shown comes
 * from the logic. Interval and separation stay plain text until the test runs or OK is pressed;
 * done() keeps the dialog open when the logic rejects either. The trace test is one process-wide
 * function installed by setTraceTest; without it the Test button only reports an error.
 */
#include "CMeasurementSettingsDlg.h"

#include "CDELVA_App.h"
#include "OperatorUi.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// A function-local static, so the test installed by setTraceTest is shared by every dialog
// instance and exists before its first use.
CMeasurementSettingsDlg::TraceTest& traceTest()
{
    static CMeasurementSettingsDlg::TraceTest t;
    return t;
}

// Each slider gets an object name, so it can be found by name, and a minimum width wide enough for
// fine positioning.
QSlider* makeSlider(int lo, int hi, QWidget* parent, const char* name)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    s->setMinimumWidth(240);
    return s;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(90);
    return l;
}
} // namespace

void CMeasurementSettingsDlg::setTraceTest(TraceTest t)
{
    traceTest() = std::move(t);
}

CMeasurementSettingsDlg::CMeasurementSettingsDlg(MeasurementSettingsLogic& logic, CDELVA_App& app, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_app(app)
{
    setWindowTitle(QStringLiteral("Measurement Settings"));
    m_samples = makeSlider(MeasurementSettingsLogic::kSamplesMin, MeasurementSettingsLogic::kSamplesMax, this,
                           "SamplesSlider");
    m_frequency = makeSlider(MeasurementSettingsLogic::kStepsMin, MeasurementSettingsLogic::kStepsMax, this,
                             "FrequencySlider");
    // Stacks run from position 0 to kStacksPosMax; a page step of 1 makes a click beside the
    // handle move a single position.
    m_stacks = makeSlider(0, MeasurementSettingsLogic::kStacksPosMax, this, "StacksSlider");
    m_stacks->setPageStep(1);
    m_samplesValue = valueLabel(this, "SamplesValue");
    m_stepsValue = valueLabel(this, "StepsValue");
    m_stacksValue = valueLabel(this, "StacksValue");
    m_frequencyValue = valueLabel(this, "FrequencyValue");
    m_windowValue = valueLabel(this, "WindowValue");
    m_signalValue = valueLabel(this, "SignalPositionValue");
    m_intervalLabel = new QLabel(this);
    m_intervalUnit = new QLabel(this);
    m_interval = new QLineEdit(this);
    m_interval->setObjectName(QStringLiteral("IntervalEdit"));
    m_separation = new QLineEdit(this);
    m_separation->setObjectName(QStringLiteral("SeparationEdit"));
    m_test = new QPushButton(QStringLiteral("&Test and Search for Time Zero"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Antenna:"), new QLabel(QString::fromStdString(logic.antennaName()), this));
    auto row = [this](QWidget* a, QWidget* b) {
        auto* h = new QHBoxLayout;
        h->addWidget(a);
        h->addWidget(b);
        return h;
    };
    form->addRow(QStringLiteral("Number of samples:"), row(m_samples, m_samplesValue));
    form->addRow(QStringLiteral("Frequency steps:"), row(m_frequency, m_stepsValue));
    form->addRow(QStringLiteral("Number of stacks:"), row(m_stacks, m_stacksValue));
    form->addRow(QStringLiteral("Sampling frequency:"), m_frequencyValue);
    form->addRow(QStringLiteral("Time window:"), m_windowValue);
    form->addRow(QStringLiteral("Signal position:"), m_signalValue);
    form->addRow(m_intervalLabel, row(m_interval, m_intervalUnit));
    form->addRow(QStringLiteral("Antenna separation:"),
                 row(m_separation, new QLabel(QString::fromStdString(logic.separationUnit()), this)));

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(m_test);
    v->addWidget(box);

    // Interval label, unit and both texts are set once; the sliders never change them while the
    // dialog is open.
    m_intervalLabel->setText(QString::fromStdString(logic.intervalLabel()));
    m_intervalUnit->setText(QString::fromStdString(logic.intervalUnit()));
    m_interval->setText(QString::fromStdString(logic.shownIntervalText()));
    m_separation->setText(QString::fromStdString(logic.shownSeparationText()));

    // Each slider hands its position to the logic and refresh() then re-reads everything, so a
    // value the logic adjusts, or a slider it moves in response, shows at once.
    connect(m_samples, &QSlider::valueChanged, this, [this](int p) {
        m_logic.moveSamplesSlider(p);
        refresh();
    });
    connect(m_frequency, &QSlider::valueChanged, this, [this](int p) {
        m_logic.moveFrequencySlider(p);
        refresh();
    });
    connect(m_stacks, &QSlider::valueChanged, this, [this](int p) {
        m_logic.moveStacksSlider(p);
        refresh();
    });
    connect(m_test, &QPushButton::clicked, this, &CMeasurementSettingsDlg::onTest);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Places the sliders at the set's current positions before the dialog is shown.
    refresh();
}

void CMeasurementSettingsDlg::refresh()
{
    // Without the blockers, setValue would fire valueChanged, pass the position back into the
    // logic and call refresh again from within refresh.
    const QSignalBlocker b1(m_samples), b2(m_frequency), b3(m_stacks);
    const ParameterSet& s = m_logic.set();
    m_samples->setValue(m_logic.samplesSliderPos());
    m_frequency->setValue(m_logic.frequencySliderPos());
    m_stacks->setValue(m_logic.stacksSliderPos());
    m_samplesValue->setText(QString::number(s.samples));
    m_stepsValue->setText(QString::number(s.frequencySteps));
    m_stacksValue->setText(QString::number(s.stacks));
    // Two decimals: a sampling frequency of 1234.5 shows as "1234.50 MHz".
    m_frequencyValue->setText(QStringLiteral("%1 MHz").arg(m_logic.samplingFrequencyMHz(), 0, 'f', 2));
    m_windowValue->setText(QStringLiteral("%1 ns").arg(m_logic.timeWindowNs(), 0, 'f', 2));
    m_signalValue->setText(QString::number(s.signalPosition));
}

void CMeasurementSettingsDlg::onTest()
{
    // An empty message means the test may run; any other text is shown as an error and nothing
    // else happens.
    const std::string msg = MeasurementSettingsLogic::testButtonMessage(m_app.connected());
    if (!msg.empty()) {
        m_app.ui().message(msg, "", OperatorUi::Icon::Error);
        return;
    }
    // No test installed: an error message, and the set stays unchanged.
    if (!traceTest()) {
        m_app.ui().message("The trace test is not available in this version.", "", OperatorUi::Icon::Error);
        return;
    }
    // The shown values first, then the channel configuration the test runs with.
    m_logic.setShownInterval(m_interval->text().toStdString());
    m_logic.setShownSeparation(m_separation->text().toStdString());
    MeasurementSettingsLogic::prepareTraceTest(m_app);
    const ParameterSet& s = m_logic.set();
    // Copies, because the test may change samples and signal position through its reference
    // parameters.
    int samples = s.samples, signal = s.signalPosition;
    // Only a true result is applied; on false the set keeps its samples and signal position.
    if (traceTest()(samples, s.stacks, signal, s.frequencySteps)) {
        m_logic.applyTraceTestResult(samples, signal);
        refresh();
    }
}

void CMeasurementSettingsDlg::done(int r)
{
    if (r == QDialog::Accepted) {
        // Returning without QDialog::done keeps the dialog open with the typed text for
        // correction; the separation is checked only once the interval is accepted.
        if (!m_logic.setShownInterval(m_interval->text().toStdString())) {
            m_app.ui().message("The trace interval has to be a positive number.", "Error", OperatorUi::Icon::Error);
            return;
        }
        if (!m_logic.setShownSeparation(m_separation->text().toStdString())) {
            m_app.ui().message("The antenna separation has to be a positive number.", "Error",
                               OperatorUi::Icon::Error);
            return;
        }
    }
    QDialog::done(r);
}
