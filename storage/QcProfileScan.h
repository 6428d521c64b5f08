#pragma once
// The statistics of a stored profile recomputed from its trace files, read
// only: the files are opened for reading and never repaired. A channel whose
// header disagrees with its .rd3 is reported in `mismatches` and judged on the
// whole traces on disk.

#include "QcRecord.h"
#include "TraceQc.h"

#include <string>
#include <vector>

struct QcProfileScan {
    bool opened = false;
    std::string error;             // why the profile could not be read
    std::string base;              // FOLDER/PROFILE
    std::string profile;           // PROFILE
    int samples = 0;
    std::vector<ChannelQcStats> channels;
    std::vector<std::string> mismatches; // one line per disagreeing channel
    std::uint64_t fillerTraces = 0;      // the most of any channel
};

// FOLDER/PROFILE of any channel's .rd3/.rad, of PROFILE.qc.json, or of the
// profile path without extension; empty when `path` names none of them.
std::string qcProfileBase(const std::string& path);

QcProfileScan scanProfileQc(const std::string& base, const QcSettings& settings);

// GPS quality shares and the path length from PROFILE.cpss (read only).
// False when the profile has no position file.
bool addPositionQc(const std::string& base, QcRecord& r);
