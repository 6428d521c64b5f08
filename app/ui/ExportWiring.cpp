/*
 * Hooks the slicing export and the QC record onto each stop of a measurement, keeps a live QC
 * record updated once a second, and lets "Save for Tomvex" run the same export on demand. All of
 * them use the document and measurement UI of the given LinkWiring. The positioning source is read
 * anew at each call, so a change to the positioning settings reaches the next export.
 */
#include "ExportWiring.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "OpenFormatsWiring.h"
#include "QcRecordHook.h"
#include "SlicingExportHook.h"

#include <QDialog> // QtMeasurementUi needs it whole
#include <QTimer>

#include <memory>

#include "QtMeasurementUi.h"

ExportWiring::ExportWiring(CDELVA_App& app, LinkWiring& link) : m_app(app), m_link(link) {}

void ExportWiring::install(CMainFrame& frame, std::function<std::vector<QcAlarm>()> alarms)
{
    CDELVA_App& app = m_app;
    CDELVA_Doc& doc = m_link.doc();
    MeasurementUi& ui = m_link.measurementUi();
    // The source chosen in the positioning parameters decides how the path
    // export is reported.
    const auto positioning = [&app] {
        return slicingPositioningOf(app.positioning().totalStation, app.positioning().gpsOnOff);
    };
    InstallSlicingExportAtStop(app, doc, ui, positioning);
    // The QC record is told that GPS is used exactly when the positioning source resolves to Gps.
    InstallQcRecordAtStop(app, doc, ui, [positioning] { return positioning() == SlicingPositioning::Gps; }, {},
                          alarms);
    // The record kept current while measuring.
    auto* qcTimer = new QTimer(&frame);
    // Held by shared_ptr, so the record lives as long as the timer's lambda that ticks it; the
    // timer is a child of the frame.
    auto qcLive = std::make_shared<QcRecordWhileMeasuring>(app, doc);
    qcLive->setAlarmSource(alarms);
    QObject::connect(qcTimer, &QTimer::timeout, &frame, [qcLive] { qcLive->tick(); });
    qcTimer->start(1000);
    frame.setCommandHandler(
        cmd::SaveForTomvex,
        [&app, &doc, &ui, &frame, positioning] {
            RunSlicingExport(app, doc, doc.profiles(), positioning(), false, ui);
            // The export can change what is enabled, so the command states are re-evaluated right
            // after it.
            frame.updateCommandStates();
        },
        [&app, &doc] {
            // Enabled only with no measurement running in either app state or document and an
            // open, non-empty set of profiles.
            return !app.state().measuring && !doc.measuring() && doc.profiles().isOpen &&
                !doc.profiles().profiles.empty();
        });
    InstallOpenFormatExports(app, doc, frame);
}
