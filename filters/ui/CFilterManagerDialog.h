/*
 * Declares the dialog that edits a working filter list: a CFilterManagerModel holds the state, and
 * two list widgets show the available and applied filters, with add, edit and remove buttons. The
 * accessors hand out the model and these widgets directly. m_info is a copy of the MeasureInfo,
 * but m_data is only a pointer, so the caller's samples must outlive the dialog.
 */
#pragma once
#include "CFilterManagerModel.h"
#include "filters.h"

#include <QDialog>

class FilterList;
class QListWidget;
class QPushButton;

// "Filter Manager": composes the working list from the available filters.
class CFilterManagerDialog : public QDialog {
    Q_OBJECT
public:
    CFilterManagerDialog(FilterList& working, const int16_t* data, const MeasureInfo& info,
                         QWidget* parent = nullptr);

    CFilterManagerModel& Model() { return m_model; }
    QListWidget* AvailableList() const { return m_available; }
    QListWidget* AppliedList() const { return m_applied; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* EditButton() const { return m_edit; }
    QPushButton* RemoveButton() const { return m_remove; }

    void Add();
    void Edit();
    void Remove();
    void Load();
    void Save();
    // The part of Load and Save after the file dialog.
    bool LoadFrom(const QString& path);
    bool SaveTo(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshApplied();
    void UpdateButtons();

    CFilterManagerModel m_model;
    const int16_t* m_data;
    MeasureInfo m_info;
    QListWidget* m_available;
    QListWidget* m_applied;
    QPushButton* m_add;
    QPushButton* m_edit;
    QPushButton* m_remove;
};
