#pragma once
// The export for the slicing program as the program runs it: after every stop
// of a measurement (the document's stop hook) and on "Save Files for Tomvex".
// Shared by the GUI and `delva acquire`; every report goes to the message alert.

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "ChannelOrderTable.h"
#include "MeasurementUi.h"
#include "SlicingExport.h"

// The export of the document's open profile. `afterStop`: run by the stop
// hook, where the order is the one the measurement just used; otherwise the
// profile's own saved order is preferred. The combined file is written every
// time: the service setting "comb_file" is only kept, never obeyed.
inline SlicingExportResult RunSlicingExport(CDELVA_App& app, CDELVA_Doc& doc, CProfileSet& set,
                                            SlicingPositioning positioning, bool afterStop, MeasurementUi& ui)
{
    ChannelOrderTable own;
    SlicingExportOptions o;
    o.exportFolder = doc.exportFolder();
    o.currentFolder = app.currentDir().string();
    o.settingsFolder = app.settingsFolder();
    o.positioning = positioning;
    o.triggerMode = set.profiles.empty() ? 0 : set.profiles.front()->triggerMode;
    o.remotePanelReady = doc.panel().ready();
    o.order = afterStop ? &app.channelOrder() : ProfileChannelOrder(set, own, &app.channelOrder());
    SlicingExportResult r = ExportForSlicing(set, o);
    for (const std::string& text : r.reports)
        ui.alert(text);
    return r;
}

// Installs the export as the document's stop hook; `done`, when given, gets
// each result.
inline void InstallSlicingExportAtStop(CDELVA_App& app, CDELVA_Doc& doc, MeasurementUi& ui,
                                       std::function<SlicingPositioning()> positioning,
                                       std::function<void(const SlicingExportResult&)> done = {})
{
    doc.setStopHook([&app, &doc, &ui, positioning = std::move(positioning), done = std::move(done)](CProfileSet& set) {
        const SlicingExportResult r =
            RunSlicingExport(app, doc, set, positioning ? positioning() : SlicingPositioning::None, true, ui);
        if (done)
            done(r);
    });
}
