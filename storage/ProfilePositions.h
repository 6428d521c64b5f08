#pragma once
// The positions of a profile: PROFILE.cpss (positions, binary), PROFILE.cpdt
// (raw position counters of the control unit, binary), the reader of the older
// text file PROFILE.pss, the straight-line positions of wheel-only profiles,
// the PROFILE_Gnn.pos export, and the standing-still detection over the
// continuous position stream.
//
// Every `path` below is the profile's full path without extension
// (FOLDER/PROFILE).

#include "MarkerFile.h"
#include "PositionRecord.h"
#include "StandingStill.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class ProfilePositions {
public:
    static constexpr std::int16_t kPositionVersion = 101;
    static constexpr std::int16_t kPositionVersionOld = 100;
    static constexpr std::int16_t kCounterVersion = 100;
    static constexpr int kFileHeaderBytes = 16;
    static constexpr int kRecordBytes = 44;    // version 101
    static constexpr int kRecordBytesOld = 42; // version 100: no fix quality
    static constexpr int kCounterRecordBytes = 32;
    static constexpr double kExportError = -200000.0;
    // Capacity of the standing-still window; past it the oldest position goes.
    static constexpr std::size_t kWindowCapacity = StandingStillWindow::kCapacity;

    ProfilePositions();
    ~ProfilePositions();
    ProfilePositions(const ProfilePositions&) = delete;
    ProfilePositions& operator=(const ProfilePositions&) = delete;

    // Creates (truncating) PATH.cpss with its header, carrying tieInGroup, and
    // empties the positions list. 0, or -1 for an empty path or a file that
    // cannot be created.
    int CreatePositionFile(const std::string& path);
    // The same for PATH.cpdt.
    int CreateCounterFile(const std::string& path);

    // Writes one record to the position file (when open) and updates the
    // standing-still window. Does not add to `positions`. Thread-safe; no
    // allocation.
    void AppendPosition(const PositionRecord& record);
    // Writes one counter record (trace number, four counters, current PC time).
    // Thread-safe; no allocation.
    void AppendCounters(std::int32_t traceNumber, std::int32_t a, std::int32_t b, std::int32_t c,
                        std::int32_t d);

    // Replaces `positions` with the trace-attached records of PATH.cpss.
    // 0, -1 (no file) or -2 (header shorter than 16 bytes; tieInGroup 1).
    int ReadPositionFile(const std::string& path);
    // Every record of PATH.cpss in file order, continuous ones included (a
    // record cut short at the end, as while the file grows, is left out);
    // `group` gets the header's tie-in group. Results as ReadPositionFile.
    static int ReadPositionRecords(const std::string& path, std::vector<PositionRecord>& out, int& group);
    // Replaces `positions` with the lines of PATH.pss. 0 or -1 (no file).
    int ReadLegacyPositions(const std::string& path);
    // Opening a stored profile: PATH.cpss, or else PATH.pss. Reads only.
    // 0 or -1.
    int OpenPositions(const std::string& path);
    // The repair of an older profile: when PATH.cpss cannot be read but
    // PATH.pss can, writes its positions as PATH.cpss and reads them back.
    // `report` says what was written (empty when nothing was to do). 0, or -1
    // when the new file could not be written (the positions read stay).
    int ConvertLegacyPositions(const std::string& path, std::string& report);

    // Straight-line positions of a profile positioned by the wheel only:
    // traces 1 and N, and around every marker trace m (1 < m < N) the traces
    // m - k, m, m + k with k = int(0.5 / interval). Written to the position file
    // and set as `positions`. 0, or -1 for fewer than 2 traces.
    int WheelPositions(int tracesStored, double interval, const std::vector<Marker>& markers);

    // Writes exportFolder/PROFILE_Gnn.pos (nn = tieInGroup) from `positions`.
    // Returns the length difference traces x interval - path length and sets
    // `interval` to path length / (traces - 1); on an error returns -200000
    // and keeps the code in lastExportError (-3 traces <= 1, -4 no positions,
    // -5 file cannot be written).
    double ExportPositions(const std::string& exportFolder, const std::string& profileName, double& interval,
                           int traces);

    // The same file for a profile not triggered by distance, whose interval
    // is no length: every position keeps the trace number stored with it
    // (clamped to `traces`), one line per trace. Returns the path length
    // through the written positions and sets `interval` to it / (traces - 1);
    // errors as ExportPositions.
    double ExportPositionsByTrace(const std::string& exportFolder, const std::string& profileName,
                                  double& interval, int traces);

    // Pushes what was appended to both files to the system, so a crash loses
    // at most what came after the last call.
    void Flush();
    void ClosePositionFiles();
    // Removes PATH.cpss and PATH.cpdt (closing them first when open).
    void DeletePositionFiles(const std::string& path);

    bool standingStill() const { return m_still.standingStill(); }
    bool isPositionFileOpen() const;
    bool isCounterFileOpen() const;

    // Byte images of one record, as stored (little-endian, pair swap applied).
    static std::array<unsigned char, kRecordBytes> encodeRecord(const PositionRecord& r);
    static std::array<unsigned char, kCounterRecordBytes> encodeCounters(const std::int32_t values[8]);

    std::vector<PositionRecord> positions;
    int tieInGroup = 1;
    int lastExportError = 0;

private:
    mutable std::mutex m_positionLock; // position file and standing-still window
    mutable std::mutex m_counterLock;  // counter file
    std::FILE* m_positionFile = nullptr;
    std::FILE* m_counterFile = nullptr;
    StandingStillWindow m_still;
};
