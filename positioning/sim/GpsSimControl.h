#pragma once
// Changes to the emulated receiver while it runs: commands on standard input
// (--control) or at given epochs (--schedule), and the starting satellites
// and HDOP. A command is one line:
//   quality rtk|float|dgps|autonomous|none|Q   fix quality of the next epochs (Q: 0..9)
//   satellites N                                satellites in use (0..99)
//   hdop X                                      horizontal dilution (0..99.9)
//   silent                                      stop sending (the fix ages)
//   talk                                        send again

#include "GpsSimStream.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// Applies one command; false with the reason for anything else (nothing changes then).
bool ApplyGpsSimCommand(const std::string& line, GpsSimOptions& o, std::string& why);

// "EPOCH:COMMAND[;EPOCH:COMMAND...]", e.g. "10:quality float;20:silent;25:talk".
// False with the reason; the commands are checked against a copy of the options.
bool ParseGpsSimSchedule(const std::string& text, std::vector<std::pair<int, std::string>>& out, std::string& why);

class GpsSimControl {
public:
    // Takes the options it knows: --satellites N, --hdop X, --schedule TEXT,
    // --control (no value: `value` is not used, `usedValue` says so). False
    // for an option it does not know; `ok` false for a bad value.
    bool option(const std::string& name, const char* value, GpsSimOptions& o, bool& ok, bool& usedValue);
    // The scheduled commands due at `epoch` (before it is sent).
    void beforeEpoch(int epoch, GpsSimOptions& o);
    // Waits until `until`, applying the commands that come on standard input
    // meanwhile. Commands it refuses are told on standard error.
    void waitUntil(std::chrono::steady_clock::time_point until, GpsSimOptions& o);

private:
    void applyLine(const std::string& line, GpsSimOptions& o);

    std::vector<std::pair<int, std::string>> m_schedule;
    std::size_t m_next = 0;
    bool m_control = false;
    bool m_inputOpen = true;
    std::string m_pending;
};
