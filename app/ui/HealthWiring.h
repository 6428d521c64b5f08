#pragma once
// The health strip in the main window: a dock at the bottom, shown whenever a
// measurement starts (the Tools menu shows and hides it), refreshed four
// times a second from the measurement's traces, counters, GPS and disk. Its
// alarm log goes into the profile's QC record.

#include "QcRecord.h"

#include <functional>
#include <memory>
#include <vector>

class CDELVA_App;
class CMainFrame;
class HealthStrip;
class LinkWiring;
class PositioningWiring;
class QDockWidget;
class SurveyHealthFeed;

class HealthWiring {
public:
    HealthWiring(CDELVA_App& app, LinkWiring& link);
    ~HealthWiring();

    // The receiver's fix, while the positioning settings choose the GPS.
    void connectPositioning(PositioningWiring& positioning);
    void install(CMainFrame& frame);
    // The alarms of the profile measured, for its record.
    std::function<std::vector<QcAlarm>()> alarmSource();

    SurveyHealthFeed& feed();
    HealthStrip* strip() const;
    QDockWidget* dock() const;
    // One refresh now (the timer's work), for tests.
    void refresh();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
