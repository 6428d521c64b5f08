#pragma once
// The windows a measurement opens: the three alert windows, the stop-position
// alert, the new-profile dialog and the error boxes. The GUI shows dialogs, the
// command line writes to standard error and takes defaults, tests script them.

#include <functional>
#include <string>

class MeasurementUi {
public:
    enum class WaitResult { Ok, Cancelled, Closed };
    enum class StopChoice { Retried, Continue, ForceStop };

    virtual ~MeasurementUi() = default;

    // Message alert ("OK (Enter)").
    virtual void alert(const std::string& text) = 0;
    // Question alert: true for "YES (Enter)".
    virtual bool question(const std::string& text, const std::string& question) = 0;
    // Waiting alert: `tick` runs every 200 ms while it is shown and returns
    // true when a stable position was read (the alert then ends with Ok).
    virtual WaitResult waitingAlert(const std::string& text, const std::function<bool()>& tick) = 0;
    // What the open waiting alert waits for and how far it got, replaced at
    // every tick.
    virtual void waitingProgress(const std::string& text) {}
    // Stop-position alert. `retry` shows the waiting alert again and returns
    // true when it ended with Ok (the alert then closes with Retried).
    virtual StopChoice stopPositionAlert(const std::string& reason, const std::function<bool()>& retry) = 0;
    // "NEW PROFILE": false for Cancel. `parameters` opens the parameters dialog.
    virtual bool newProfile(const std::string& folder, const std::string& name,
                            const std::function<void()>& parameters) = 0;
    // A modal message box with caption and error icon.
    virtual void errorBox(const std::string& text, const std::string& caption) = 0;
    virtual void beep(int frequencyHz, int durationMs) = 0;
    // The system's information sound (workload above its limit).
    virtual void informationSound() {}
    // Ends an open waiting or question alert (the close-alerts message).
    virtual void closeAlerts() {}
};
