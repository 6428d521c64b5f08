/*
 * Offers three lists that choose antenna, trigger and wheel in a ParametersDlgLogic built from the
 * freshly loaded parameter file, plus buttons for the settings and information dialogs of the
 * selected antenna. The selections change only the logic until "Save and Exit" applies them to the
 * app's parameters and state and writes the file; Cancel leaves them unapplied. The sub-dialogs
 * work through their own logic objects and write back only when they are accepted.
 */
#include "CParametersDlg.h"

#include "CDELVA_App.h"
#include "CMeasurementInfoDlg.h"
#include "CMeasurementSettingsDlg.h"
#include "OperatorUi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// Items are added in the given order, so list rows match the logic's indices.
QListWidget* makeList(const std::vector<std::string>& items, QWidget* parent, const char* name)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    for (const std::string& s : items)
        l->addItem(QString::fromStdString(s));
    return l;
}
} // namespace

CParametersDlg::CParametersDlg(CDELVA_App& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_logic((app.LoadParameterFile(), app.parameters()))
{
    setWindowTitle(QStringLiteral("Parameters"));
    m_antennas = makeList(m_logic.antennaNames(), this, "AntennaList");
    m_triggers = makeList(ParametersDlgLogic::triggerNames(), this, "TriggerList");
    m_wheels = makeList(m_logic.wheelNames(), this, "WheelList");
    m_settings = new QPushButton(QStringLiteral("&Settings"), this);
    m_info = new QPushButton(QStringLiteral("&Info"), this);
    m_save = new QPushButton(QStringLiteral("Save and &Exit"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Antenna"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Trigger"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Wheel"), this), 0, 2);
    grid->addWidget(m_antennas, 1, 0);
    grid->addWidget(m_triggers, 1, 1);
    grid->addWidget(m_wheels, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_settings);
    buttons->addWidget(m_info);
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 3);

    connect(m_antennas, &QListWidget::currentRowChanged, this, [this](int r) { m_logic.selectAntenna(r); });
    // Only a trigger change resyncs the lists, since the wheel list's enabled state follows the
    // trigger via wheelListEnabled.
    connect(m_triggers, &QListWidget::currentRowChanged, this, [this](int r) {
        m_logic.selectTrigger(r);
        syncFromLogic();
    });
    connect(m_wheels, &QListWidget::currentRowChanged, this, [this](int r) { m_logic.selectWheel(r); });
    connect(m_settings, &QPushButton::clicked, this, &CParametersDlg::openSettings);
    connect(m_info, &QPushButton::clicked, this, &CParametersDlg::openInfo);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // The dialog closes only after a successful write; on failure the error has been shown and
        // it stays open.
        if (saveAndExit())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    syncFromLogic();
}

void CParametersDlg::syncFromLogic()
{
    // Blocking stops setCurrentRow from calling the select handlers, which would otherwise
    // re-enter this function through the trigger handler.
    const QSignalBlocker b1(m_antennas), b2(m_triggers), b3(m_wheels);
    m_antennas->setCurrentRow(m_logic.antenna());
    m_triggers->setCurrentRow(m_logic.trigger());
    m_wheels->setCurrentRow(m_logic.wheel());
    m_wheels->setEnabled(m_logic.wheelListEnabled());
}

bool CParametersDlg::saveAndExit()
{
    // Applied before the write, so on failure the app's parameters and state already hold the
    // selections.
    m_logic.apply(m_app.parameters(), m_app.state());
    if (!m_app.SaveParameterFile()) {
        m_app.ui().message("The parameter file " + m_app.settingsFile(CDELVA_App::kParameterFileName).string() +
                               " cannot be written.",
                           "Error", OperatorUi::Icon::Error);
        return false;
    }
    return true;
}

void CParametersDlg::openSettings()
{
    ParameterFile& pf = m_app.parameters();
    const int a = m_logic.antenna();
    // On OK the logic commits into the selected antenna's set in the in-memory parameter file; the
    // file itself is written only by Save and Exit.
    MeasurementSettingsLogic logic(pf.parameterSets[a], pf.timeBase, m_logic.trigger(), m_app.settings().metric != 0,
                                   pf.antennaName(a));
    CMeasurementSettingsDlg dlg(logic, m_app, this);
    if (dlg.exec() == QDialog::Accepted)
        logic.commit(pf.parameterSets[a]);
}

void CParametersDlg::openInfo()
{
    const ParameterFile& pf = m_app.parameters();
    const int a = m_logic.antenna();
    // The texts reach the app state only through apply, after OK.
    MeasurementInfoLogic logic(m_app.state());
    CMeasurementInfoDlg dlg(logic, pf.antennaName(a), pf.parameterSets[a], pf.timeBase, m_logic.trigger(),
                            m_app.settings().metric != 0, this);
    if (dlg.exec() == QDialog::Accepted)
        logic.apply(m_app.state());
}
