/*
 * Builds the interface selection dialog from a LinkOptionsLogic. The chosen row and correction go
 * back to the logic on OK only; Cancel leaves the logic untouched.
 */
#include "CLinkOptionsDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

CLinkOptionsDlg::CLinkOptionsDlg(LinkOptionsLogic& logic, QWidget* parent) : QDialog(parent), m_logic(logic)
{
    setWindowTitle("Select Ethernet Interface");
    auto* lay = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    for (const auto& a : logic.adapters())
        m_list->addItem(QString::fromStdString(a));
    // A negative selected row leaves the list without a current row.
    if (logic.selectedRow() >= 0)
        m_list->setCurrentRow(logic.selectedRow());
    lay->addWidget(m_list);
    lay->addWidget(new QLabel("Packet length correction (it has to be 0 for most computers)", this));
    m_correction = new QSpinBox(this);
    // The spin box holds the correction within 0..kMaxCorrection.
    m_correction->setRange(0, LinkOptionsLogic::kMaxCorrection);
    m_correction->setValue(logic.ethCorrection());
    lay->addWidget(m_correction);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CLinkOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

void CLinkOptionsDlg::accept()
{
    // -1 tells the logic that no adapter was selected.
    m_logic.accept(m_list->currentItem() ? m_list->currentRow() : -1, m_correction->value());
    QDialog::accept();
}
