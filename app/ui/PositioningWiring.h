#pragma once
// Positioning in the GUI: the serial port with the GPS receiver and the
// total station, the position source the measurement asks, the three
// toolbar panes, and the commands "Positioning Parameters" (F10),
// "Tie-in Points" (F8), "Insert Points and Lines" (F9) and
// "&Wheel Calibration".

#include <memory>

class CDELVA_App;
class CMainFrame;
class LinkWiring;
class MapWiring;
class PositioningSystem;

class PositioningWiring {
public:
    PositioningWiring(CDELVA_App& app, LinkWiring& link);
    ~PositioningWiring();
    // Commands, panes, and the start-up steps that need the window: the
    // local centre, the configured source opened, the tie-in group.
    void install(CMainFrame& frame);
    // Closes both sources and opens the configured one (the pane is hidden
    // meanwhile). A port that does not open is shown with the port's message;
    // false then.
    bool applyPositioning();
    // The GPS fixes also go to the map window.
    void connectMap(MapWiring& map);
    PositioningSystem& system();

    struct Impl;
    Impl& impl() { return *d; }

private:
    std::unique_ptr<Impl> d;
};
