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
    // refuses the write; what was already written stays as it is. The caller
    // counts the trace in tracesStored (filler traces are counted there too).
    int WriteTrace(const std::int16_t* data);
    // The storing step for one trace: a copy into recentTraces, the write,
    // and tracesStored + 1 when the write succeeded.
    int StoreTrace(const CTrace& trace);
    void CloseDataFile();
    bool isDataFileOpen() const { return m_fd >= 0; }

    // mode 0: per-channel header; 1: combined header (needs the order table for
    // the processed channels and their offsets). 0 or 6.
    int WriteHeader(int mode, const ChannelOrderTable* order = nullptr);
    int ReadHeader();               // 0 or 5
    // The header text without writing it (tests and the export use it).
    std::string headerText(int mode, const ChannelOrderTable* order) ;

    int LoadWindow(int first, int last);
    void CopyWindow(std::int16_t* destination, int first, int count) const;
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
    std::uint8_t triggerCode = 0;
    MeasurementInfo info;

private:
    int m_fd = -1;
};
