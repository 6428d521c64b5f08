#pragma once
// "Special Parameters": service values behind the service password. The
// widgets only show the logic's values and hand every change to it.

#include "ServiceParamsLogic.h"

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class CServiceParamsDlg : public QDialog {
    Q_OBJECT
public:
    CServiceParamsDlg(ServiceParamsLogic& logic, ServiceParamsTarget& target, QWidget* parent = nullptr);

    QLineEdit* password() const { return m_password; }
    QCheckBox* testSwitch() const { return m_test; }
    QSpinBox* signalPosition() const { return m_signal; }
    QSpinBox* sequences() const { return m_sequences; }
    QRadioButton* rate1() const { return m_rate1; }
    QRadioButton* rate2() const { return m_rate2; }
    QCheckBox* combinedFile() const { return m_comb; }
    // Where failures go (a message box with caption "Error" by default).
    void setErrorSink(std::function<void(const std::string&)> sink) { m_error = std::move(sink); }
    void apply();
    void accept() override;

private:
    void refresh();

    ServiceParamsLogic& m_logic;
    ServiceParamsTarget& m_target;
    std::function<void(const std::string&)> m_error;
    bool m_showing = false;
    QLineEdit* m_password;
    QCheckBox* m_test;
    QSpinBox* m_signal;
    QSpinBox* m_sequences;
    QRadioButton* m_rate1;
    QRadioButton* m_rate2;
    QCheckBox* m_comb;
};
