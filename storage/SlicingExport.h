#pragma once
// The export for the 3-D slicing program: every profile becomes one combined
// trace file in the export folder (the processed channels interleaved trace by
// trace, with a combined-mode header), its path PROFILE_Gnn.pos and a copy of
// the feature codes. Runs after every stop and on "Save Files for Tomvex".

#include <filesystem>
#include <string>
#include <vector>

class CProfileSet;
class ChannelOrderTable;

// The positioning source of the profile: decides how the position export is
// reported. A total station wins when both are switched on.
enum class SlicingPositioning { None, Gps, TotalStation };
SlicingPositioning slicingPositioningOf(int totalStationOn, int gpsOn);

// WriteCombined results.
enum CombinedResult {
    CombinedOk = 0,
    CombinedCannotCreate = 5,      // the combined .rd3 cannot be created
    CombinedSpread = 100,          // channel lengths differ by more than 30 traces
    CombinedEmpty = 101,           // channel 0 holds no trace
    CombinedNoOrder = 102,         // no channel order: nothing written
    CombinedWriteFailed = 103,     // a trace or the header could not be written; no combined file is left
};
inline constexpr int kCombinedSpreadLimit = 30;

// The export folder of a project: PROJECTFOLDER/NAME_Tomvex, NAME being the
// project name without trailing "_" ("Profile" when that leaves nothing).
// Project "Line_" names its profiles Line_NNN, and a profile opened on its
// own belongs to "Line": both find the same folder. Used wherever the folder
// is made or written.
std::string ExportFolderOf(const std::string& projectFolder, const std::string& projectName);

struct SlicingExportOptions {
    std::string exportFolder;            // PROJECTFOLDER/PROJECT_Tomvex
    std::string currentFolder;           // receives FCODES.TXT.raw
    std::filesystem::path settingsFolder; // holds FCODES.TXT
    SlicingPositioning positioning = SlicingPositioning::None;
    int triggerMode = 0;                 // 0 wheel, 1 time, 2 keyboard
    bool remotePanelReady = false;       // success messages are then not shown
    const ChannelOrderTable* order = nullptr;
    bool writeCombined = true;           // false: positions and feature codes only
};

struct SlicingExportResult {
    std::vector<std::string> reports;    // texts for the message alert, in order
    double lengthDifference = 0;         // ExportPositions' result
    int positionError = 0;               // 0, -3, -4 or -5
    int combined = CombinedOk;           // WriteCombined's result (Ok when skipped)
    bool featureCopyFailed = false;
    // Something the operator has to act on was reported.
    bool failed = false;
    // How many of the reports are errors.
    int errors = 0;
};

// The whole export of the open profile. Channel 0's interval in memory stays
// as it is: the interval recalculated from the path goes into the combined
// header only, so exporting twice gives the same files and texts.
SlicingExportResult ExportForSlicing(CProfileSet& set, const SlicingExportOptions& options);

// The text reported for a position export error code (-3, -4, -5, other).
std::string PositionExportMessage(SlicingPositioning source, int triggerMode, int code);
// "Tom-Vex file create error! Error ..." for a WriteCombined result other than 0.
std::string CombinedErrorMessage(int result);

// The channels a combined file of `set` carries: processing flag 1 in the
// order, below both the order's and the profile's channel counts, ascending.
std::vector<int> CombinedChannels(const CProfileSet& set, const ChannelOrderTable& order);


// The order a stored profile was measured with: its PROFILE.cfb loaded into
// `own`, or `fallback` when that copy cannot be read.
const ChannelOrderTable* ProfileChannelOrder(const CProfileSet& set, ChannelOrderTable& own,
                                             const ChannelOrderTable* fallback);

// What only a combined-mode header holds: the channel count and the offsets.
struct CombinedHeaderTail {
    int channels = -1;                 // NUMBER_OF_CH (-1: no such line)
    std::vector<double> xOffsets;
    std::vector<double> yOffsets;
};
inline constexpr int kMaxCombinedChannels = 256;
// Reads those lines of a .rad. False when it cannot be opened or holds no
// NUMBER_OF_CH line (a per-channel header). Offsets beyond 256 are ignored.
bool ReadCombinedHeaderTail(const std::string& radPath, CombinedHeaderTail& out);
