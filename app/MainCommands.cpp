/*
 * Holds the main window's command table as one static list and answers three questions over it:
 * which entry has an id, whether an enable rule lets a command run in a given context, and what
 * the window title reads. findCommand hands out pointers into the table, which lives for the whole
 * program, so callers may keep them. Toolbar entries name in sameAs the command they repeat, and
 * ruleAllows is the single place where a rule meets the context flags.
 */
#include "MainCommands.h"

namespace {

using M = CommandMenu;
using R = EnableRule;

// Order matters: File, Tools and Help entries, then the toolbar buttons, then entries with no menu
// that are reached only by their keys. Entries without a sameAs get 0. A toolbar button carries
// its own rule, which may differ from the repeated command's: StopTb needs Measuring while Stop is
// Always. The nine marker ids 32799..32807 are written as numbers and match cmd::Marker1 and
// cmd::Marker9 at the ends.
const std::vector<MainCommand> kCommands = {
    {cmd::CreateProject, "&Create New Project\tAlt+C", "", M::File, R::Always},
    {cmd::OpenProject, "&Open Project\tAlt+O", "", M::File, R::Always},
    {cmd::OpenSwath, "Open Swath", "F7", M::File, R::Idle},
    {cmd::SaveForTomvex, "&Save Files for Tomvex\tAlt+S", "", M::File, R::ProfileOpen},
    {cmd::ExportSegy, "Export SEG-Y…", "", M::File, R::ProfileOpenIdle},
    {cmd::ExportPoints, "Export Picks and Markers…", "", M::File, R::ProfileOpenIdle},
    {cmd::Exit, "E&xit", "", M::File, R::Idle},

    {cmd::LinkOptions, "&Link Options", "", M::Tools, R::Always},
    {cmd::CuOptions, "DELVA CU Options", "", M::Tools, R::Idle},
    {cmd::MeasurementParameters, "Measurement Parameters", "", M::Tools, R::Idle},
    {cmd::DataViewOptions, "&Data View Options", "", M::Tools, R::Always},
    {cmd::Palette, "Palette", "", M::Tools, R::Always},
    {cmd::Filter, "&Filter", "", M::Tools, R::ProfileOpenIdle},
    {cmd::Markers, "Markers", "", M::Tools, R::Idle},
    {cmd::WheelCalibration, "&Wheel Calibration", "", M::Tools, R::ConnectedIdle},
    {cmd::ChannelsConfiguration, "&Channels Configuration", "", M::Tools, R::Idle},
    {cmd::ChannelsOrder, "Channels Order", "", M::Tools, R::Idle},
    {cmd::PositioningParameters, "Positioning Parameters", "F10", M::Tools, R::Always},
    {cmd::TieInPoints, "Tie-in Points", "F8", M::Tools, R::Idle},
    {cmd::InsertPointsAndLines, "Insert Points and Lines", "F9", M::Tools, R::Idle},
    {cmd::PlanView, "Plan &View", "F4", M::Tools, R::Always},

    {cmd::HelpTopics, "Help Topics", "F1", M::Help, R::Always},
    {cmd::About, "&About", "", M::Help, R::Always},

    {cmd::HelpTb, "Help", "", M::Toolbar, R::Always, cmd::HelpTopics},
    {cmd::ConnectTb, "Connect", "", M::Toolbar, R::Idle, cmd::Connect},
    {cmd::StartTb, "Start a profile", "", M::Toolbar, R::ConnectedIdle, cmd::Start},
    {cmd::StopTb, "Stop", "", M::Toolbar, R::Measuring, cmd::Stop},
    {cmd::RestartTb, "Restart", "", M::Toolbar, R::Measuring, cmd::Restart},
    {cmd::OpenSwathTb, "Open", "", M::Toolbar, R::Idle, cmd::OpenSwath},
    {cmd::TieInPointsTb, "Tie-in points", "", M::Toolbar, R::Idle, cmd::TieInPoints},
    {cmd::FeaturesTb, "Features", "", M::Toolbar, R::Idle, cmd::InsertPointsAndLines},
    {cmd::PositioningParametersTb, "Positioning Parameters", "", M::Toolbar, R::Idle, cmd::PositioningParameters},
    {cmd::Contrast, "Contrast", "", M::Toolbar, R::Always},
    {cmd::PlanViewTb, "Plan view", "", M::Toolbar, R::Always, cmd::PlanView},

    {cmd::Connect, "Connect", "F2", M::None, R::Idle},
    {cmd::Start, "Start a profile", "F3", M::None, R::ConnectedIdle},
    {cmd::Stop, "Stop measurement", "F5", M::None, R::Always},
    {cmd::Restart, "Restart", "F6", M::None, R::Measuring},
    {cmd::KeyboardTrigger, "Keyboard trigger", "Return", M::None, R::MeasuringKeyboard},
    {32799, "Marker 1", "1", M::None, R::Always},
    {32800, "Marker 2", "2", M::None, R::Always},
    {32801, "Marker 3", "3", M::None, R::Always},
    {32802, "Marker 4", "4", M::None, R::Always},
    {32803, "Marker 5", "5", M::None, R::Always},
    {32804, "Marker 6", "6", M::None, R::Always},
    {32805, "Marker 7", "7", M::None, R::Always},
    {32806, "Marker 8", "8", M::None, R::Always},
    {32807, "Marker 9", "9", M::None, R::Always},
    {cmd::GainUp, "Display gain up", "F12", M::None, R::Always},
    {cmd::GainDown, "Display gain down", "F11", M::None, R::Always},
    {cmd::SpecialParameters, "Special parameters", "Ctrl+Alt+Shift+F2", M::None, R::Always},
    {cmd::SimulationMode, "Simulation mode", "Ctrl+Alt+Shift+F12", M::None, R::Always},
    {cmd::SwapMap, "Swap views and map", "Ctrl+F4", M::None, R::Always},
    {cmd::MapRefresh, "Refresh map", "Ctrl+F5", M::None, R::Always},
};

} // namespace

const std::vector<MainCommand>& mainCommands()
{
    return kCommands;
}

const MainCommand* findCommand(int id)
{
    // Linear search where the first match wins. An id not in the table, including 0, gives
    // nullptr, so looking up a sameAs of 0 finds nothing.
    for (const MainCommand& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool ruleAllows(EnableRule rule, const CommandContext& c)
{
    switch (rule) {
    case EnableRule::Always: return true;
    case EnableRule::Idle: return !c.measuring;
    case EnableRule::ConnectedIdle: return c.connected && !c.measuring;
    case EnableRule::Measuring: return c.measuring;
    // Example: measuring with keyboardTrigger false gives false, so the Return key command stays
    // disabled unless keyboardTrigger is set.
    case EnableRule::MeasuringKeyboard: return c.measuring && c.keyboardTrigger;
    case EnableRule::ProfileOpen: return c.profileOpen;
    case EnableRule::ProfileOpenIdle: return c.profileOpen && !c.measuring;
    }
    // Reached only for a value outside the enumerators, such as one cast from an int. Such a rule
    // disables the command.
    return false;
}

std::string mainWindowTitle(int reprateCode, const std::string& text)
{
    std::string t = "DELVASoft";
    if (reprateCode == 192)
        t += " 1MHz";
    else if (reprateCode == 208)
        t += " 2MHz";
    if (!text.empty())
        t += " >>> " + text;
    return t;
}
