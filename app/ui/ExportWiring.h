#pragma once
// The export for the 3-D slicing program in the GUI: after every stop of a
// measurement and on "&Save Files for Tomvex" (enabled while a profile is open
// and nothing is measured). The reports appear in the message alert.

#include "QcRecord.h"

#include <functional>
#include <vector>

class CDELVA_App;
class CMainFrame;
class LinkWiring;

class ExportWiring {
public:
    ExportWiring(CDELVA_App& app, LinkWiring& link);
    // `alarms`: the alarm log the QC record gets (the health strip's).
    void install(CMainFrame& frame, std::function<std::vector<QcAlarm>()> alarms = {});

private:
    CDELVA_App& m_app;
    LinkWiring& m_link;
};
