#pragma once
// "DELVA Control Unit Parameters": the three operating modes.

#include <QDialog>

class QCheckBox;

struct UnitModes {
    bool missedTraces = false;
    bool bidirectional = false;
    bool remoteControl = false;
};

class CUnitOptionsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CUnitOptionsDlg(const UnitModes& modes, QWidget* parent = nullptr);
    // The boxes as they stand; the caller copies them on OK only.
    UnitModes modes() const;

    QCheckBox* missedTraces() const { return m_missed; }
    QCheckBox* bidirectional() const { return m_bidir; }
    QCheckBox* remoteControl() const { return m_remote; }

private:
    QCheckBox* m_missed;
    QCheckBox* m_bidir;
    QCheckBox* m_remote;
};
