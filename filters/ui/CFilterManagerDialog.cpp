/*
 * Dialog for composing a filter list. The left list shows the available filter types, the right
 * list shows the working list's filters, and Add, Edit, Remove, Load and Save act on a model that
 * wraps the working list. Each selection change is passed to the model, and the button states are
 * then read back from it. After a list change, the applied list is rebuilt from the model's names
 * and the model's selection is restored. Editing runs EditFilterWithPreview with the caller's
 * trace block, so the preview shows the data after the filters above the edited one.
 */
#include "CFilterManagerDialog.h"

#include "FilterList.h"
#include "PreviewState.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString FdfFilter()
{
    return QStringLiteral("GPR filter files (*.fdf)");
}

// -1 when nothing is selected; otherwise the first selected row.
int SelectedRow(const QListWidget* list)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}
} // namespace

// m_data keeps the caller's pointer, so the trace block must stay valid while the dialog is open.
CFilterManagerDialog::CFilterManagerDialog(FilterList& working, const int16_t* data, const MeasureInfo& info,
                                           QWidget* parent)
    : QDialog(parent), m_model(working), m_data(data), m_info(info)
{
    setWindowTitle(tr("Filter Manager"));
    auto* availableBox = new QGroupBox(tr("Filters available"), this);
    m_available = new QListWidget(availableBox);
    (new QVBoxLayout(availableBox))->addWidget(m_available);
    auto* appliedBox = new QGroupBox(tr("Filters applied"), this);
    m_applied = new QListWidget(appliedBox);
    (new QVBoxLayout(appliedBox))->addWidget(m_applied);

    m_add = new QPushButton(tr("&Add >>"), this);
    m_edit = new QPushButton(tr("&Edit"), this);
    m_remove = new QPushButton(tr("&Remove"), this);
    auto* load = new QPushButton(tr("&Load list"), this);
    auto* save = new QPushButton(tr("&Save list"), this);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* b : {m_add, m_edit, m_remove})
        middle->addWidget(b);
    middle->addStretch(1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("&Cancel"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(load);
    bottom->addWidget(save);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto* lists = new QHBoxLayout;
    lists->addWidget(availableBox);
    lists->addLayout(middle);
    lists->addWidget(appliedBox);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(lists);
    outer->addLayout(bottom);

    // Rows are added in the model's order, so row i matches the index SelectAvailable receives.
    for (const auto& a : m_model.AvailableFilters())
        m_available->addItem(QString::fromStdString(a.name));
    // The event filter turns Space and Delete on either list into button actions.
    m_available->installEventFilter(this);
    m_applied->installEventFilter(this);

    // The buttons follow the selection, not Qt's current item: a list that
    // gets the focus has a current item without anything being chosen.
    connect(m_available, &QListWidget::itemSelectionChanged, this, [this] {
        m_model.SelectAvailable(SelectedRow(m_available));
        UpdateButtons();
    });
    connect(m_available, &QListWidget::itemDoubleClicked, this, [this] { Add(); });
    connect(m_applied, &QListWidget::itemSelectionChanged, this, [this] {
        m_model.SelectApplied(SelectedRow(m_applied));
        UpdateButtons();
    });
    connect(m_applied, &QListWidget::itemDoubleClicked, this, [this] { Edit(); });
    connect(m_add, &QPushButton::clicked, this, &CFilterManagerDialog::Add);
    connect(m_edit, &QPushButton::clicked, this, &CFilterManagerDialog::Edit);
    connect(m_remove, &QPushButton::clicked, this, &CFilterManagerDialog::Remove);
    connect(load, &QPushButton::clicked, this, &CFilterManagerDialog::Load);
    connect(save, &QPushButton::clicked, this, &CFilterManagerDialog::Save);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Starts with no available filter selected, then fills the applied list and sets the buttons.
    m_model.SelectAvailable(-1);
    RefreshApplied();
}

void CFilterManagerDialog::RefreshApplied()
{
    // The selection is read before clearing. The blocker stops itemSelectionChanged during the
    // rebuild, so clearing cannot overwrite the model's selection with -1.
    const int keep = m_model.AppliedSelection();
    const QSignalBlocker block(m_applied);
    m_applied->clear();
    for (const auto& name : m_model.AppliedNames())
        m_applied->addItem(QString::fromStdString(name));
    m_model.SelectApplied(keep);
    // Refresh may change the selection, so the widget's selection is taken from the model
    // afterwards.
    m_model.Refresh();
    if (m_model.AppliedSelection() >= 0)
        m_applied->setCurrentRow(m_model.AppliedSelection(), QItemSelectionModel::ClearAndSelect);
    else
        m_applied->clearSelection();
    UpdateButtons();
}

void CFilterManagerDialog::UpdateButtons()
{
    m_add->setEnabled(m_model.AddEnabled());
    m_edit->setEnabled(m_model.EditEnabled());
    m_remove->setEnabled(m_model.RemoveEnabled());
}

void CFilterManagerDialog::Add()
{
    // A negative index means nothing was added. The applied list is refreshed before the settings
    // dialog so the new row is already shown.
    const int index = m_model.Add();
    if (index < 0)
        return;
    RefreshApplied();
    // The new filter stays whatever its settings dialog returns.
    EditFilterWithPreview(m_model.Working(), index, this, m_data, m_info);
}

void CFilterManagerDialog::Edit()
{
    // Edits the filter selected in the model; with no selection the button does nothing.
    const int index = m_model.AppliedSelection();
    if (index < 0)
        return;
    EditFilterWithPreview(m_model.Working(), index, this, m_data, m_info);
}

void CFilterManagerDialog::Remove()
{
    if (m_model.Remove())
        RefreshApplied();
}

bool CFilterManagerDialog::LoadFrom(const QString& path)
{
    // encodeName converts the path to the file-system's 8-bit encoding for the library's char*
    // interface.
    if (!m_model.Load(QFile::encodeName(path).toStdString())) {
        QMessageBox::warning(this, tr("File load error"), tr("Unable to load filter definitions from file."));
        return false;
    }
    RefreshApplied();
    return true;
}

bool CFilterManagerDialog::SaveTo(const QString& path)
{
    if (!m_model.Save(QFile::encodeName(path).toStdString())) {
        QMessageBox::warning(this, tr("File save error"), tr("Unable to save filter definitions to file."));
        return false;
    }
    return true;
}

void CFilterManagerDialog::Load()
{
    const auto& name = m_model.Working().fileName;
    // The working list's file name, when it has one, is the dialog's starting path.
    QFileDialog dlg(this, tr("Load list"), name ? QFile::decodeName(name->c_str()) : QString(), FdfFilter());
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setDefaultSuffix(QStringLiteral("fdf"));
    // selectedFiles is checked for emptiness before constFirst.
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        LoadFrom(dlg.selectedFiles().constFirst());
}

void CFilterManagerDialog::Save()
{
    const auto& name = m_model.Working().fileName;
    QFileDialog dlg(this, tr("Save list"), name ? QFile::decodeName(name->c_str()) : QString(), FdfFilter());
    dlg.setAcceptMode(QFileDialog::AcceptSave); // asks before overwriting
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("fdf"));
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        SaveTo(dlg.selectedFiles().constFirst());
}

bool CFilterManagerDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Space on the available list adds, Space on the applied list edits, and Delete on the applied
    // list removes. Returning true consumes the key so the list does not handle it too; all other
    // events go to the base class.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (watched == m_available && key == Qt::Key_Space) {
            Add();
            return true;
        }
        if (watched == m_applied && key == Qt::Key_Space) {
            Edit();
            return true;
        }
        if (watched == m_applied && key == Qt::Key_Delete) {
            Remove();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
