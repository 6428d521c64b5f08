#pragma once
// "OPTIONS" (Data View Options): metres or feet, time or depth scale, the
// zero level in plot rows and the ground velocity in m/µs. OK is refused,
// with the reason shown, while a field is not acceptable.

#include "DataViewOptions.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QRadioButton;

class CDataViewOptionsDlg : public QDialog {
    Q_OBJECT
public:
    CDataViewOptionsDlg(const DisplayOptions& current, QWidget* parent = nullptr);
    // The options after OK.
    DisplayOptions chosen() const { return m_result; }
    DataViewOptions fields() const;

    void accept() override;

private:
    DisplayOptions m_result;
    QRadioButton* m_meters = nullptr;
    QRadioButton* m_feet = nullptr;
    QRadioButton* m_time = nullptr;
    QRadioButton* m_depth = nullptr;
    QLineEdit* m_zero = nullptr;
    QLineEdit* m_velocity = nullptr;
    QLabel* m_problem = nullptr;
};
