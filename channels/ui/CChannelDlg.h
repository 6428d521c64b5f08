#pragma once
// "Channel Configuration - Array": transmitter and receiver boxes, the two
// firing tables with Add/Delete, loading and saving .cfa files, and the total.
// A thin view over CChannelDlgLogic; OK/Cancel are finished by the caller
// through the logic (ok() / cancel()).

#include <QDialog>
#include <QString>

#include <functional>

class CChannelDlgLogic;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

class CChannelDlg : public QDialog {
    Q_OBJECT
public:
    // Calls logic.open() (reloads "channels.cfa").
    explicit CChannelDlg(CChannelDlgLogic& logic, QWidget* parent = nullptr);

    void setSettingsFolder(const QString& folder) { m_folder = folder; }
    // File choosers; the defaults are the standard file dialogs. Empty = cancelled.
    void setOpenFileChooser(std::function<QString()> f) { m_chooseOpen = std::move(f); }
    void setSaveFileChooser(std::function<QString()> f) { m_chooseSave = std::move(f); }

    QCheckBox* transmitterBox(int k) const { return m_tx[k - 1]; }
    QCheckBox* receiverBox(int k) const { return m_rx[k - 1]; }
    QListWidget* list(int table) const { return table == 1 ? m_list1 : m_list2; }
    QPushButton* addButton(int table) const { return table == 1 ? m_add1 : m_add2; }
    QPushButton* deleteButton(int table) const { return table == 1 ? m_del1 : m_del2; }
    QPushButton* loadButton() const { return m_load; }
    QPushButton* saveButton() const { return m_save; }
    QLineEdit* totalField() const { return m_total; }

private:
    void syncChecks();
    void rebuildLists();
    void onAdd(int table);
    void onDelete(int table);
    void onLoad();
    void onSave();
    QString chooseOpen();
    QString chooseSave();

    CChannelDlgLogic& m_logic;
    QString m_folder;
    std::function<QString()> m_chooseOpen;
    std::function<QString()> m_chooseSave;
    QCheckBox* m_tx[16] = {};
    QCheckBox* m_rx[16] = {};
    QListWidget* m_list1;
    QListWidget* m_list2;
    QPushButton* m_add1;
    QPushButton* m_add2;
    QPushButton* m_del1;
    QPushButton* m_del2;
    QPushButton* m_load;
    QPushButton* m_save;
    QLineEdit* m_total;
};
