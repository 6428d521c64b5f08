/*
 * A modal picker that fills its list from the swath names in the project file named projectBase
 * plus ".delva" and selects the first one. On OK or a double-click, the overridden accept keeps
 * the current item's text as the result.
 */
#include "Cswath_select_dlg.h"

#include "ProjectFile.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

Cswath_select_dlg::Cswath_select_dlg(const std::string& projectBase, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Select a Swath"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list1005"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &Cswath_select_dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &Cswath_select_dlg::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &Cswath_select_dlg::accept);

    ProjectFile pf;
    pf.ReadProject(projectBase + ".delva");
    for (const auto& name : pf.swathNames())
        m_list->addItem(QString::fromStdString(name));
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void Cswath_select_dlg::accept()
{
    // With no current item, as with an empty list, the result is cleared so an earlier choice does
    // not survive.
    if (auto* item = m_list->currentItem())
        m_result = item->text().toStdString();
    else
        m_result.reset();
    QDialog::accept();
}
