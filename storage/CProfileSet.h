#pragma once
// The open measurement: one CProfile per channel, the displayed channel, the
// profile's marker list and file, and its position and counter files.

#include "CProfile.h"
#include "MarkerFile.h"
#include "ProfilePositions.h"

#include <memory>
#include <string>
#include <vector>

class ChannelOrderTable;
class CSequenceTables;
class ProjectFile;

inline constexpr int kMaxChannels = 72;

class CProfileSet {
public:
    CProfileSet() = default;
    ~CProfileSet();
    CProfileSet(const CProfileSet&) = delete;
    CProfileSet& operator=(const CProfileSet&) = delete;

    // Creates one .rd3 per channel from the template (rd3Path = FOLDER/PROFILE.rd3).
    // Channel names come from the order table; the profile is registered with
    // the project, and the firing tables and the order are saved beside the data
    // as PROFILE.cfa and PROFILE.cfb (each when given). 0, 5 (a file could not
    // be created) or 7 (no channels).
    int CreateChannels(const CProfile& templ, const ChannelOrderTable* order, ProjectFile* project,
                       const CSequenceTables* sequences = nullptr);
    // Opens every channel of the stored profile of which `path` is any channel's
    // .rd3 (or .rad) for reading. 0 or 5 (openError then says why). Channel
    // names go into the order table when given. A channel whose header count
    // disagrees with its .rd3 uses the whole traces on disk; nothing is
    // written (RepairTraceCounts does that), and openWarning says what
    // disagrees.
    int OpenExisting(const std::string& path, ChannelOrderTable* order = nullptr);
    // Closes the channel, position and counter files and the marker file; with
    // deleteFiles also removes the channel files and PROFILE.cpss/.cpdt.
    void CloseAll(bool deleteFiles);
    // Every channel's per-channel header with its current counts. 0, or the
    // first failing code (each channel is still tried).
    int WriteHeaders();
    // At every measurement start: empty every channel's ring and take the
    // interval actually sent to the control unit.
    void PrepareForStart(double actualInterval);
    void Clear();
    int TraceSpread() const;
    // The combined file EXPORTFOLDER/PROFILE.rd3 with its combined-mode .rad
    // for the slicing program (SlicingExport.cpp): the channels marked for
    // processing in `order`, interleaved trace by trace over channel 0's
    // trace count. pathInterval, when given, is the interval recalculated
    // from the path; the header takes it where it writes a distance interval.
    // A CombinedResult.
    int WriteCombined(const std::string& exportFolder, const ChannelOrderTable* order,
                      const double* pathInterval = nullptr);

    // Markers of the profile, in FOLDER/PROFILE.mrk.
    int OpenMarkerFile() { return markers.OpenMarkerFile(markerPath()); }
    void AddMarker(int type, int trace) { markers.AddMarker(type, trace); }
    void CloseMarkerFile(bool emptyList) { markers.CloseMarkerFile(emptyList); }
    int ReadMarkerFile() { return markers.ReadMarkerFile(markerPath()); }
    std::string markerPath() const;
    // FOLDER/PROFILE + extension.
    std::string profileFile(const std::string& extension) const;

    // The profile name of a channel file: its name without extension, cut
    // before the last underscore ("Profile_001_A003.rd3" → "Profile_001").
    static std::string profileNameOf(const std::string& channelPath);

    std::vector<std::unique_ptr<CProfile>> profiles;
    int displayedChannel = 0;
    int samples = 0;
    int channels = 1;
    int positionTrace = 0;
    bool isOpen = false;
    std::string profileName;
    std::string folder;
    MarkerFile markers;
    ProfilePositions positions;
    // What the last OpenExisting found disagreeing, one line per channel;
    // empty when every channel's files agreed.
    std::string openWarning;
    // Why the last OpenExisting failed ("... is missing"), empty after success.
    std::string openError;

    // The channels of the open profile whose header and trace file disagree.
    struct Disagreement {
        int channel = 0;
        CProfile::TraceCountCheck check;
    };
    std::vector<Disagreement> Disagreements() const;
    // Makes every channel's files agree again and writes the position file
    // PROFILE.cpss from an older PROFILE.pss when only that exists. `report`
    // gets one line per file changed. False when something could not be
    // corrected.
    bool RepairFiles(std::string& report);
    // The channel files (.rd3 and .rad of every channel channel 0's header
    // counts) of the profile of `channelPath` that do not exist, as paths.
    static std::vector<std::string> MissingChannelFiles(const std::string& channelPath);
};
