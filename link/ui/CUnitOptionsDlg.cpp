/*
 * Shows the three unit modes as check boxes filled from a UnitModes value. modes() reads them
 * back; the dialog itself changes nothing outside.
 */
#include "CUnitOptionsDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QVBoxLayout>

CUnitOptionsDlg::CUnitOptionsDlg(const UnitModes& m, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("DELVA Control Unit Parameters");
    auto* lay = new QVBoxLayout(this);
    m_missed = new QCheckBox("  Missed Traces Mode", this);
    m_bidir = new QCheckBox("  Bidirectional Mode", this);
    m_remote = new QCheckBox("  Remote Control", this);
    m_missed->setChecked(m.missedTraces);
    m_bidir->setChecked(m.bidirectional);
    m_remote->setChecked(m.remoteControl);
    lay->addWidget(m_missed);
    lay->addWidget(m_bidir);
    lay->addWidget(m_remote);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK only closes the dialog; the caller reads modes() afterwards.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

UnitModes CUnitOptionsDlg::modes() const
{
    // The values follow the field order of UnitModes: missed traces, bidirectional, remote
    // control.
    return {m_missed->isChecked(), m_bidir->isChecked(), m_remote->isChecked()};
}
