#pragma once
// What the measurement session takes from the program around it: the stored
// link choices, the operator's message window, where the attached unit is
// kept, and the few application values the unit's own sequences read (probe,
// trace test, channel upload). The application fills it; the session never
// reaches into the application object itself.

#include "AppSettings.h"
#include "OperatorUi.h"
#include "ParameterFile.h"
#include "SettingsStore.h"
#include "UnitCommander.h"

#include <functional>

struct SessionInputs {
    AppSettings& settings;
    SettingsStore& store;
    OperatorUi& operatorUi;
    ParameterFile& parameters;
    // Where the application keeps its unit and the unit's time base (null:
    // the session is going away).
    std::function<void(UnitCommander*, TimeBaseSource*)> attachUnit;
    // Channel names and count rebuilt from the tables and the order; 0 when
    // the order fits the tables.
    std::function<int()> rebuildChannels;
    // The firing tables in channel order to the unit, as a start sends them.
    std::function<int(UnitCommander&)> uploadChannels;
    // Channels of the firing tables, and the channels in use.
    std::function<int()> totalChannels;
    std::function<int()> activeChannels;
    // The unit's simulation mode in the run-time state.
    std::function<bool()> simulationMode;
};
