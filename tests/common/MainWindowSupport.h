#pragma once
// The window program put together in a test: fresh settings in a temporary
// folder, profiles in a project folder beside them, and a quick time trigger
// so the built-in simulator fills a profile within seconds.

#include "CDELVA_App.h"
#include "ParameterFile.h"
#include "QtMeasurementUi.h"

#include <QDialog>
#include <QPushButton>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <string>

namespace guitest {

// Presses the button carrying `text` of the next alert the measurement shows.
inline void pressWhenShown(QtMeasurementUi& ui, const QString& text)
{
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, &ui, text] {
        QDialog* d = ui.currentAlert();
        if (!d || !d->isVisible())
            return;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == text) {
                t->stop();
                t->deleteLater();
                b->click();
                return;
            }
    });
    t->start();
}

// Settings under dir/settings as on a first start, profiles named `name` in
// dir/project. False when the program would not start.
inline bool startFresh(CDELVA_App& app, const std::filesystem::path& dir, const std::string& name)
{
    app.setSettingsFolder(dir / "settings");
    if (!app.InitInstance())
        return false;
    std::filesystem::create_directories(dir / "project");
    app.settings().currentDir = (dir / "project").string();
    app.settings().defaultFileName = name;
    return true;
}

// 256 samples, no stacking, a trace every 2 ms: about 500 traces a second.
inline ParameterSet& useQuickTimeTrigger(CDELVA_App& app)
{
    ParameterSet& set = app.parameters().selectedSet();
    set.samples = 256;
    set.stacks = 1;
    set.interval = 0.002;
    app.parameters().triggerSource = TriggerTime;
    return set;
}

} // namespace guitest
