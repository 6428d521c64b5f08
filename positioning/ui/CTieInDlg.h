#pragma once
// "Total Station: Tie-in Points": up to 14 known points measured at one
// set-up of the total station, saved as one tie-in group.

#include "TieInPoints.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>

class OperatorUi;
class QLabel;
class QLineEdit;
class QPushButton;

class CTieInDlg : public QDialog {
    Q_OBJECT
public:
    CTieInDlg(SurveyPositionSource& source, OperatorUi& ui, std::filesystem::path currentFolder,
              std::filesystem::path exportFolder, QWidget* parent = nullptr);

    TieInLogic& logic() { return m_logic; }
    QLineEdit* idEdit(int row) const { return m_rows[std::size_t(row)].id; }
    QLineEdit* coordEdit(int row, int axis) const { return m_rows[std::size_t(row)].xyz[axis]; }
    QPushButton* measureButton(int row) const { return m_rows[std::size_t(row)].measure; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* fileNumberLabel() const { return m_fileNumber; }
    // The pause between readings (tests shorten it).
    std::function<void(int)> wait;
    // Called with the group number after a save.
    std::function<void(int)> onSaved;

private:
    struct Row {
        QLineEdit* id = nullptr;
        std::array<QLineEdit*, 3> xyz{};
        QPushButton* measure = nullptr;
    };
    void showRow(int r);
    void takeRow(int r);
    void onMeasure(int r);
    void onSave();

    TieInLogic m_logic;
    SurveyPositionSource& m_source;
    OperatorUi& m_ui;
    std::filesystem::path m_current, m_export;
    std::array<Row, TieInLogic::kRows> m_rows;
    QLabel* m_fileNumber;
    QPushButton* m_save;
};
