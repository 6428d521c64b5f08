#pragma once
// One channel of a profile: the trace file PROFILE_Annn.rd3 (raw little-endian
// int16 traces, no header) and its text header PROFILE_Annn.rad, the channel's
// trace ring and the recent traces the view draws from.

#include "CMeaBuf.h"
#include "CTrace.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

struct ParameterSet;
class ChannelOrderTable;

// Texts of the measurement information written into every header.
struct MeasurementInfo {
    std::string operatorName;
    std::string customer;
    std::string site;
    std::string comment;
};

enum HeaderMode { HeaderPerChannel = 0, HeaderCombined = 1 };

inline constexpr int kMaxRecentTraces = 3000;
inline constexpr int kHeaderLineMax = 254;
inline constexpr int kAntennaNameMax = 19;

class CProfile {
public:
    // New channel profile with the defaults; a non-empty path names its files.
    CProfile(int channelIndex, const std::string& path, int samples);
    // A channel profile made from a template (its own buffer, no file open).
    explicit CProfile(const CProfile& templ);
    CProfile& operator=(const CProfile&) = delete;
    virtual ~CProfile();

    void MakeChannelNames(const std::string& path, bool strip);
    void MakeHeaderPath();

    int CreateDataFile();           // 0 or 5
    int OpenDataFile();             // 0 or 5
    // Appends one trace of `samples` samples. 0, or -2 when the file system
    // refuses the write; a trace written in part is cut off again, so the file
    // keeps whole traces only. The caller counts the trace in tracesStored
    // (filler traces are counted there too).
    int WriteTrace(const std::int16_t* data);
    // The storing step for one trace: the write, then, when it succeeded, a
    // copy into recentTraces and tracesStored + 1, so the view never shows a
    // trace that is not on disk.
    int StoreTrace(const CTrace& trace);
    // StoreTrace for `count` traces in a row, written with as few system calls
    // as the batch allows. Returns how many were stored (all of them, or the
    // whole traces that fit before the file system refused; the file is cut
    // back to them, so it still holds whole traces only).
    int StoreTraces(const CTrace* traces, int count);
    // After OpenDataFile: what the header's trace count and the .rd3 say.
    // Reads only.
    struct TraceCountCheck {
        std::int32_t headerTraces = -1; // LAST TRACE of the header (-1: no such line)
        long long wholeTraces = 0;      // whole traces in the .rd3
        long long partialBytes = 0;     // bytes of a partial trace after them
        bool consistent() const { return headerTraces == wholeTraces && partialBytes == 0; }
    };
    TraceCountCheck CheckTraceCount() const;
    // "NAME.rad: header says N traces, the trace file holds M whole traces
    // [and B bytes of a partial trace]" (no full stop).
    std::string TraceCountText(const TraceCountCheck& c) const;
    // The explicit repair, after OpenDataFile: when the header's trace count
    // and the .rd3 disagree, cuts a trailing partial trace off the .rd3 and
    // corrects the LAST TRACE and STOP POSITION lines of the header (each
    // where it can write). The whole traces on disk are used either way.
    // Returns what was found and done, empty when the files agreed; `ok`
    // false when a file could not be corrected.
    std::string RepairTraceCount(bool* ok = nullptr);
    void CloseDataFile();
    bool isDataFileOpen() const { return m_fd >= 0; }

    // mode 0: per-channel header; 1: combined header (needs the order table for
    // the processed channels and their offsets; refused with 6 without it).
    // 0 or 6.
    int WriteHeader(int mode, const ChannelOrderTable* order = nullptr);
    int ReadHeader();               // 0 or 5
    // The header text without writing it (tests and the export use it).
    std::string headerText(int mode, const ChannelOrderTable* order) ;

    int LoadWindow(int first, int last);
    void CopyWindow(std::int16_t* destination, int first, int count) const;
    // Reads traces first .. first + count − 1 of the open .rd3 into
    // `destination` (count × samples values) in one read, leaving recentTraces
    // alone. Returns the whole traces read (fewer at the end of the file, 0
    // when no file is open).
    int ReadTraces(int first, int count, std::int16_t* destination) const;
    // Appends a copy to recentTraces, keeping at most 3000 (oldest dropped).
    void AppendRecent(const CTrace& trace);

    // Fields, in the order of the stored record.
    std::string configuration;
    std::string baseName;
    std::string rd3Path;
    std::string radPath;
    std::unique_ptr<CMeaBuf> buffer;
    std::deque<CTrace> recentTraces;
    std::int32_t channelIndex = 0;
    std::int32_t samples = 0;
    std::int32_t tracesStored = 0;
    std::int32_t tracesReceived = 0;
    std::int32_t fillerTraces = 0;
    std::int32_t frequencySteps = 1;
    std::int32_t stacks = 0;
    std::int32_t channels = 1;
    double systemCalibration = 1.0;
    double interval = 0.0;
    double wheelCalibration = 1.0;
    float frequency = 1.0f;
    float antennaSeparation = 0.0f;
    std::string antennaName; // at most 19 characters
    std::int32_t triggerMode = 0;
    const ParameterSet* parameterSet = nullptr;
    // Trigger code byte of the header set; the flag and interval lines follow it.
    // Reading a header sets it from the flag lines, so a reopened profile
    // writes its header back the same.
    std::uint8_t triggerCode = 0;
    MeasurementInfo info;
    // SIGNAL POSITION as read from a header (-1: none); written back when no
    // parameter set is attached.
    std::int32_t headerSignalPosition = -1;
    // LAST TRACE as read from the header (-1: no such line).
    std::int32_t headerLastTrace = -1;

private:
    int m_fd = -1;
};
