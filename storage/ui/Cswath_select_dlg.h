#pragma once
// "Select a Swath": the swaths of one project, one to open.

#include <QDialog>

#include <optional>
#include <string>

class QListWidget;

class Cswath_select_dlg : public QDialog {
    Q_OBJECT
public:
    // projectBase: the project file's path without ".delva".
    explicit Cswath_select_dlg(const std::string& projectBase, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // The chosen swath after OK; nothing after Cancel or with an empty list.
    std::optional<std::string> selectedSwath() const { return m_result; }

    void accept() override;

private:
    QListWidget* m_list = nullptr;
    std::optional<std::string> m_result;
};
