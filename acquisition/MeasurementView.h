#pragma once
// What a measurement tells the windows that show it. Every call comes on the
// user-interface thread; the command line and tests leave them empty.

#include <string>

class MeasurementView {
public:
    virtual ~MeasurementView() = default;
    // Radargram redraw of a type (1 before a new profile, 2 at acquisition start).
    virtual void redraw(int type) {}
    // New traces wait to be drawn.
    virtual void refresh() {}
    // Text after " >>> " in the window title.
    virtual void setTitle(const std::string& text) {}
    virtual void measurementPane(const std::string& text) {}
    virtual void workloadPane(double quotient) {}
    // Trace selected in the view (marker keys with the keyboard trigger).
    virtual int selectedTrace() const { return 0; }
    // The profile list of the project changed (map swath tracks).
    virtual void swathsChanged() {}
};
