#pragma once
// "MEASUREMENT INFORMATION": read-only values of the selected set and the
// operator, customer, site and comment texts.

#include "MeasurementInfoLogic.h"

#include <QDialog>

#include <string>

struct ParameterSet;
class QLineEdit;

class CMeasurementInfoDlg : public QDialog {
    Q_OBJECT
public:
    CMeasurementInfoDlg(MeasurementInfoLogic& logic, const std::string& antenna, const ParameterSet& set,
                        double timeBase, int trigger, bool metric, QWidget* parent = nullptr);

    QLineEdit* textEdit(MeasurementInfoLogic::Field f) const { return m_edits[f]; }
    void done(int r) override;

private:
    MeasurementInfoLogic& m_logic;
    QLineEdit* m_edits[4] = {};
};
