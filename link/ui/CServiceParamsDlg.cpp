/*
 * Lays out the Special Parameters widgets and wires each one to ServiceParamsLogic. After every
 * change, refresh() rewrites all widgets from the logic, so a refused change shows up undone.
 * Apply and OK hand the target to the logic and pass any returned message to the error sink.
 */
#include "CServiceParamsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

CServiceParamsDlg::CServiceParamsDlg(ServiceParamsLogic& logic, ServiceParamsTarget& target, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_target(target)
{
    setWindowTitle("Special Parameters");
    // This is the default sink; setErrorSink may replace it, for example to collect messages
    // instead.
    m_error = [this](const std::string& text) {
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromStdString(text));
    };
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow("Password", m_password);
    lay->addLayout(form);
    m_test = new QCheckBox("  Set Frequency Steps to 0 under measurements for testing", this);
    lay->addWidget(m_test);
    auto* form2 = new QFormLayout;
    m_signal = new QSpinBox(this);
    m_signal->setRange(0, 65535);
    form2->addRow("Signal Position", m_signal);
    m_sequences = new QSpinBox(this);
    // The box allows 0..999; with the password, apply replaces a count outside 5..40 with 11.
    m_sequences->setRange(0, 999);
    form2->addRow("Number of sequences", m_sequences);
    lay->addLayout(form2);
    auto* group = new QGroupBox("REPRATE", this);
    auto* glay = new QHBoxLayout(group);
    m_rate1 = new QRadioButton(" 1 MHz", group);
    m_rate2 = new QRadioButton(" 2 MHz", group);
    glay->addWidget(m_rate1);
    glay->addWidget(m_rate2);
    lay->addWidget(group);
    m_comb = new QCheckBox("Create combined data file directly after measurement stop.", this);
    lay->addWidget(m_comb);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* applyBtn = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    lay->addWidget(buttons);

    // Typing only updates the logic's field; no shown value changes, so there is no refresh.
    connect(m_password, &QLineEdit::textChanged, this,
            [this](const QString& t) { m_logic.setPasswordField(t.toStdString()); });
    connect(m_test, &QCheckBox::toggled, this, [this](bool on) {
        // refresh() sets these widgets, which emits toggled and valueChanged; m_showing keeps
        // those signals from reaching the logic.
        if (!m_showing) {
            m_logic.changeTestSwitch(on);
            // Without the password the logic keeps the old value, and refresh puts it back in the
            // widget.
            refresh();
        }
    });
    connect(m_signal, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_showing) {
            m_logic.changeSignalPosition(v);
            refresh();
        }
    });
    connect(m_sequences, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_showing) {
            m_logic.changeSequences(v);
            refresh();
        }
    });
    // clicked is emitted only by the user, not by setChecked, so these handlers need no m_showing
    // guard.
    connect(m_rate1, &QRadioButton::clicked, this, [this] {
        m_logic.chooseRate(ServiceParamsLogic::Rate::OneMHz);
        refresh();
    });
    connect(m_rate2, &QRadioButton::clicked, this, [this] {
        m_logic.chooseRate(ServiceParamsLogic::Rate::TwoMHz);
        refresh();
    });
    connect(m_comb, &QCheckBox::clicked, this, [this] {
        m_logic.clickCombinedFile();
        refresh();
    });
    connect(applyBtn, &QPushButton::clicked, this, &CServiceParamsDlg::apply);
    connect(buttons, &QDialogButtonBox::accepted, this, &CServiceParamsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    refresh();
}

void CServiceParamsDlg::refresh()
{
    m_showing = true;
    m_test->setChecked(m_logic.testSwitch());
    m_signal->setValue(int(m_logic.signalPosition()));
    m_sequences->setValue(m_logic.sequences());
    // Neither button is checked for a code that is neither rate.
    m_rate1->setAutoExclusive(false);
    m_rate2->setAutoExclusive(false);
    m_rate1->setChecked(m_logic.rate() == ServiceParamsLogic::Rate::OneMHz);
    m_rate2->setChecked(m_logic.rate() == ServiceParamsLogic::Rate::TwoMHz);
    m_rate1->setAutoExclusive(true);
    m_rate2->setAutoExclusive(true);
    m_comb->setChecked(m_logic.combinedFile());
    m_showing = false;
}

void CServiceParamsDlg::apply()
{
    // apply may have replaced the sequence count, so the widgets are refreshed before the message
    // is shown.
    const std::string report = m_logic.apply(m_target);
    refresh();
    if (!report.empty())
        m_error(report);
}

void CServiceParamsDlg::accept()
{
    // The dialog closes even when the save failed; the values remain in effect.
    const std::string report = m_logic.ok(m_target);
    if (!report.empty())
        m_error(report);
    QDialog::accept();
}
