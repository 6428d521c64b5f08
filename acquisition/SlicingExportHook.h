#pragma once
// The export for the slicing program as the program runs it: after every stop
// of a measurement (the document's stop hook) and on "Save Files for Tomvex".
// Shared by the GUI and `delva acquire`; every report goes to the message alert.

#include "CDELVA_Doc.h"
#include "ChannelOrderTable.h"
#include "MeasurementUi.h"
#include "SessionContext.h"
#include "SlicingExport.h"

// The export of the document's open profile. `afterStop`: run by the stop
// hook, where the order is the one the measurement just used; otherwise the
// profile's own saved order is preferred. The combined file is written every
// time: the service setting "comb_file" is only kept, never obeyed.
inline SlicingExportResult RunSlicingExport(SessionContext& context, CDELVA_Doc& doc, CProfileSet& set,
                                            SlicingPositioning positioning, bool afterStop, MeasurementUi& ui)
{
    ChannelOrderTable own;
    SlicingExportOptions o;
    o.exportFolder = doc.exportFolder();
    o.currentFolder = context.currentDir().string();
    o.settingsFolder = context.settingsFolder();
    o.positioning = positioning;
    o.triggerMode = set.profiles.empty() ? 0 : set.profiles.front()->triggerMode;
    o.remotePanelReady = doc.panel().ready();
    o.order = afterStop ? &context.channelOrder() : ProfileChannelOrder(set, own, &context.channelOrder());
    SlicingExportResult r = ExportForSlicing(set, o);
    for (const std::string& text : r.reports)
        ui.alert(text);
    return r;
}

// Installs the export as the document's stop hook; `done`, when given, gets
// each result.
inline void InstallSlicingExportAtStop(SessionContext& context, CDELVA_Doc& doc, MeasurementUi& ui,
                                       std::function<SlicingPositioning()> positioning,
                                       std::function<void(const SlicingExportResult&)> done = {})
{
    doc.setStopHook([&context, &doc, &ui, positioning = std::move(positioning), done = std::move(done)](CProfileSet& set) {
        const SlicingExportResult r =
            RunSlicingExport(context, doc, set, positioning ? positioning() : SlicingPositioning::None, true, ui);
        if (done)
            done(r);
    });
}
