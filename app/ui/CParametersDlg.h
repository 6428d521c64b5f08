#pragma once
// "PARAMETERS": antenna, trigger and wheel choice, with the settings and
// information dialogs of the selected antenna.

#include "ParametersDlgLogic.h"

#include <QDialog>

class CDELVA_App;
class QListWidget;
class QPushButton;

class CParametersDlg : public QDialog {
    Q_OBJECT
public:
    // Loads the parameter file on opening.
    CParametersDlg(CDELVA_App& app, QWidget* parent = nullptr);

    QListWidget* antennaList() const { return m_antennas; }
    QListWidget* triggerList() const { return m_triggers; }
    QListWidget* wheelList() const { return m_wheels; }
    QPushButton* settingsButton() const { return m_settings; }
    QPushButton* infoButton() const { return m_info; }
    QPushButton* saveButton() const { return m_save; }
    const ParametersDlgLogic& logic() const { return m_logic; }

    // "Save and &Exit": the selections and the file; false (dialog stays
    // open) when the file cannot be written.
    bool saveAndExit();

private:
    void syncFromLogic();
    void openSettings();
    void openInfo();

    CDELVA_App& m_app;
    ParametersDlgLogic m_logic;
    QListWidget* m_antennas;
    QListWidget* m_triggers;
    QListWidget* m_wheels;
    QPushButton* m_settings;
    QPushButton* m_info;
    QPushButton* m_save;
};
