#pragma once
// "WHEELS" (the wheel list of the parameter file) and "NEW WHEEL
// CALIBRATION" (reads the unit's distance counter while the wheel is pulled
// over a known distance).

#include "WheelCalibration.h"

#include <QDialog>

class OperatorUi;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimer;

class CNewWheel : public QDialog {
    Q_OBJECT
public:
    CNewWheel(bool metric, WheelCounterLink& link, OperatorUi& ui, QWidget* parent = nullptr);
    NewWheelLogic& logic() { return m_logic; }
    NewWheelLogic::Result result() const { return m_result; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* okButton() const { return m_ok; }
    QLineEdit* distanceEdit() const { return m_distance; }
    QLineEdit* nameEdit() const { return m_name; }
    QLabel* wheelValueLabel() const { return m_value; }
    QLabel* calibrationLabel() const { return m_calibration; }
    QTimer* timer() const { return m_timer; }

    void accept() override;
    void reject() override;

private:
    void onStart();
    void stopCounting();
    void refresh();

    NewWheelLogic m_logic;
    WheelCounterLink& m_link;
    OperatorUi& m_ui;
    NewWheelLogic::Result m_result;
    QPushButton* m_start;
    QPushButton* m_ok;
    QLineEdit* m_distance;
    QLineEdit* m_name;
    QLabel* m_value;
    QLabel* m_calibration;
    QTimer* m_timer;
};

class CWheelDlg : public QDialog {
    Q_OBJECT
public:
    // pf: the parameter file as loaded; saved by the caller on Accepted.
    CWheelDlg(ParameterFile& pf, bool metric, WheelCounterLink& link, OperatorUi& ui, QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }
    QPushButton* newButton() const { return m_new; }
    QPushButton* deleteButton() const { return m_delete; }
    // Runs the calibration dialog; replaced by tests.
    std::function<bool(NewWheelLogic::Result&)> runCalibration;

private:
    void rebuild(int select);
    void onNew();
    void onDelete();

    WheelListLogic m_logic;
    OperatorUi& m_ui;
    QListWidget* m_list;
    QPushButton* m_new;
    QPushButton* m_delete;
};
