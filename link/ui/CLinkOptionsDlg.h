#pragma once
// "Select Ethernet Interface": adapter list and packet length correction.

#include "LinkOptionsLogic.h"

#include <QDialog>

class QListWidget;
class QSpinBox;

class CLinkOptionsDlg : public QDialog {
    Q_OBJECT
public:
    // Shows logic's adapter list with its selected row; on OK the logic holds
    // the chosen index and correction.
    CLinkOptionsDlg(LinkOptionsLogic& logic, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QSpinBox* correction() const { return m_correction; }
    void accept() override;

private:
    LinkOptionsLogic& m_logic;
    QListWidget* m_list;
    QSpinBox* m_correction;
};
