#pragma once
// The trace view below the radargram and the trace test behind the
// measurement settings dialog's "&Test and Search for Time Zero".

#include <memory>

class CDELVA_App;
class CMainFrame;
class CRTraceView;
class LinkWiring;

class TraceTestWiring {
public:
    TraceTestWiring(CDELVA_App& app, LinkWiring& link);
    ~TraceTestWiring();
    // Puts the trace view into the main window, follows the radargram's mouse
    // and new traces, and lets the settings dialog run the trace test.
    void install(CMainFrame& frame);
    CRTraceView* traceView() const;

    // Runs the trace test modally with the settings dialog's values; samples
    // and signal position come back from the test's working set.
    void runTraceTest(int& samples, int stacks, int& signalPosition, int steps);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
