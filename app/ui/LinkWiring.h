#pragma once
// The control unit and the measurement in the GUI: the measurement session
// (its link with the built-in simulator first when asked for, its document),
// and the commands that drive it: Connect (F2, toolbar),
// Start (F3), Stop (F5), Restart (F6), the keyboard trigger (Enter), the
// marker keys, "Markers", "&Link Options", "DELVA CU Options" and the special
// parameters. The link supervision timer and the storing timer call into the
// session; nothing here decides anything about a measurement.

#include <memory>

class CDELVA_App;
class CDELVA_Doc;
class CMainFrame;
class KV_Ethernet;
class MeasurementSession;
class QtMeasurementUi;

class LinkWiring {
public:
    LinkWiring(CDELVA_App& app, bool simulator);
    ~LinkWiring();
    void install(CMainFrame& frame);
    // Connect (reopen for the automatic connect and the link options).
    bool connectUnit(bool reopen);
    MeasurementSession& session();
    KV_Ethernet& link();
    CDELVA_Doc& doc();
    QtMeasurementUi& measurementUi();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
