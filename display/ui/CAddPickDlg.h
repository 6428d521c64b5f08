#pragma once
// "Add Pick": a feature code from FCODES.TXT (or typed) and a free note for
// a new pick at the place the operator right-clicked.

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class CAddPickDlg : public QDialog {
    Q_OBJECT
public:
    CAddPickDlg(const std::vector<std::string>& codes, const QString& place, QWidget* parent = nullptr);

    std::string code() const;
    std::string note() const;

    void accept() override;

private:
    QListWidget* m_codes = nullptr;
    QLineEdit* m_code = nullptr;
    QLineEdit* m_note = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_ok = nullptr;
};
