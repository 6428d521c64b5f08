/*
 * Builds a dialog showing fixed values of one parameter set as labels, next to four editable texts
 * held by a MeasurementInfoLogic. Each edit is handed to the logic when editing finishes and then
 * rewritten with the text the logic kept, so the field always shows the stored form. On OK, done()
 * hands all four texts over once more; the caller then decides whether the logic's texts are
 * applied.
 */
#include "CMeasurementInfoDlg.h"

#include "ParameterFile.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CMeasurementInfoDlg::CMeasurementInfoDlg(MeasurementInfoLogic& logic, const std::string& antenna,
                                         const ParameterSet& set, double timeBase, int trigger, bool metric,
                                         QWidget* parent)
    : QDialog(parent), m_logic(logic)
{
    setWindowTitle(QStringLiteral("Measurement Information"));
    auto* form = new QFormLayout;
    // Read-only values are plain labels parented to the dialog, so they are deleted with it.
    auto ro = [this](const std::string& s) { return new QLabel(QString::fromStdString(s), this); };
    form->addRow(QStringLiteral("Antenna:"), ro(antenna));
    form->addRow(QStringLiteral("Sampling frequency:"),
                 ro(MeasurementInfoLogic::frequencyText(samplingFrequencyMHz(set, timeBase))));
    form->addRow(QStringLiteral("Number of samples:"), ro(std::to_string(set.samples)));
    form->addRow(QStringLiteral("Number of stacks:"), ro(std::to_string(set.stacks)));
    form->addRow(QStringLiteral("Time window:"), ro(MeasurementInfoLogic::timeWindowText(timeWindowNs(set, timeBase))));
    // Feet apply only when the settings are not metric and the trigger is not time-based; a time
    // trigger keeps the interval as stored, in seconds.
    const bool feet = !metric && trigger != TriggerTime;
    const double interval = feet ? set.interval / kFootInMetres : set.interval;
    // Seconds for a time trigger, no unit for the keyboard trigger, otherwise metres or feet
    // following the metric setting.
    const char* unit = trigger == TriggerTime ? " s" : trigger == TriggerKeyboard ? "" : (metric ? " m" : " ft");
    form->addRow(QStringLiteral("Trace interval:"), ro(QString::number(interval, 'g', 6).toStdString() + unit));

    const char* names[4] = {"Operator:", "Customer:", "Site:", "Comment:"};
    for (int i = 0; i < 4; ++i) {
        // The logic's Field values serve as indices 0..3 here, in the same order as `names`.
        m_edits[i] = new QLineEdit(QString::fromStdString(logic.text(MeasurementInfoLogic::Field(i))), this);
        // The object name is the label without its trailing colon, e.g. "Operator".
        m_edits[i]->setObjectName(QString::fromLatin1(names[i]).chopped(1));
        const auto f = MeasurementInfoLogic::Field(i);
        connect(m_edits[i], &QLineEdit::editingFinished, this, [this, f] {
            m_logic.setText(f, m_edits[f]->text().toStdString());
            // Writing the logic's text back replaces what was typed with the value the logic
            // actually kept.
            m_edits[f]->setText(QString::fromStdString(m_logic.text(f)));
        });
        form->addRow(QString::fromLatin1(names[i]), m_edits[i]);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void CMeasurementInfoDlg::done(int r)
{
    // Only on OK; editingFinished may already have pushed texts into the logic during a cancelled
    // session.
    if (r == QDialog::Accepted)
        for (int i = 0; i < 4; ++i)
            m_logic.setText(MeasurementInfoLogic::Field(i), m_edits[i]->text().toStdString());
    QDialog::done(r);
}
