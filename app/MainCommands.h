#pragma once
// The main window's commands: ids, menu texts, keys and enable rules, and the
// window title. Plain data so the rules can be checked without a screen.

#include <string>
#include <vector>

struct RunState;

enum class EnableRule {
    Always,
    Idle,            // not measuring
    ConnectedIdle,   // link connected and not measuring
    Measuring,
    MeasuringKeyboard,
    ProfileOpen,
    ProfileOpenIdle,
};

enum class CommandMenu { None, File, Tools, Help, Toolbar };

struct MainCommand {
    int id;
    const char* text;     // menu text (toolbar: tooltip)
    const char* shortcut; // QKeySequence text, empty for none
    CommandMenu menu;
    EnableRule rule;
    int sameAs = 0;       // toolbar button: the command it repeats
};

namespace cmd {
enum : int {
    Connect = 32782, ConnectTb = 32847,
    Start = 57600, StartTb = 32848,
    Stop = 32780, StopTb = 32850,
    Restart = 32820, RestartTb = 32851,
    KeyboardTrigger = 32784,
    Marker1 = 32799, Marker9 = 32807,
    GainUp = 32845, GainDown = 32846,
    PositioningParameters = 32814, PositioningParametersTb = 32838,
    TieInPoints = 32815, TieInPointsTb = 32839,
    InsertPointsAndLines = 32818, FeaturesTb = 32842,
    OpenSwath = 57601, OpenSwathTb = 32852,
    CreateProject = 32817, OpenProject = 32863,
    SaveForTomvex = 32822,
    ExportSegy = 32910, ExportPoints = 32911,
    LinkOptions = 32809, CuOptions = 32857, SpecialParameters = 32859, SimulationMode = 32793,
    MeasurementParameters = 32862, DataViewOptions = 32773, Palette = 32794, Filter = 32796,
    Markers = 32798, WheelCalibration = 32774, ChannelsConfiguration = 32808, ChannelsOrder = 32812,
    SwapMap = 32864, HelpTopics = 32854, HelpTb = 32855, About = 57664, Exit = 57665,
    Contrast = 32853, MapRefresh = 32900,
    PlanView = 32912, PlanViewTb = 32913,
};
} // namespace cmd

// Every command in menu order, then the toolbar buttons in toolbar order,
// then the commands reached only by keys.
const std::vector<MainCommand>& mainCommands();
const MainCommand* findCommand(int id);

struct CommandContext {
    bool connected = false;
    bool measuring = false;
    bool keyboardTrigger = false;
    bool profileOpen = false;
};
bool ruleAllows(EnableRule rule, const CommandContext& c);

// "DELVASoft", " 1MHz" (code 192) or " 2MHz" (code 208), then " >>> text"
// when a text is set.
std::string mainWindowTitle(int reprateCode, const std::string& text);
