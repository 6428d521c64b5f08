#pragma once
// PROFILE.qc.json: what a profile's measurement went through, beside its
// files. Written at the stop (replaced whole, so a crash leaves the previous
// record), read back by `delva qc`. Numbers never follow the locale.

#include "TraceQc.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct QcAlarm {
    std::int64_t trace = 0;  // trace number when it started or ended
    std::string time;        // "YYYY-MM-DDTHH:MM:SS" local time of the computer
    std::string kind;        // flat, saturated, silent, noisy, gps, losses, disk, ...
    int channel = -1;        // -1: not a channel's alarm
    bool active = true;      // false: the alarm ended here
    bool operator==(const QcAlarm&) const = default;
};

struct QcRecord {
    static constexpr int kVersion = 1;

    std::string profile;
    int samples = 0;
    QcSettings settings;
    std::vector<ChannelQcStats> channels;
    // Loss counters of the measurement.
    std::uint64_t lostMessages = 0, kernelDrops = 0, droppedTraces = 0, fillerTraces = 0, sequenceGaps = 0;
    // Positions attached to traces by fix quality ("rtk_fixed", "rtk_float",
    // "differential", "autonomous", "none", "other"), as shares of all of them.
    std::uint64_t positions = 0;
    std::map<std::string, double> gpsQuality;
    double swathLength = -1.0; // m along the path; negative: unknown
    std::vector<QcAlarm> alarms;

    int badChannels() const;
};

// Path of the record of the profile FOLDER/PROFILE (no extension).
std::string qcRecordPath(const std::string& profileBase);

std::string qcRecordToJson(const QcRecord& r);
// False with a reason for text that is not a record; `out` is then partly filled.
bool qcRecordFromJson(const std::string& text, QcRecord& out, std::string& error);

// Replace-and-rename. False when it cannot be written (the old record stays).
bool writeQcRecord(const std::string& path, const QcRecord& r);
// False with a reason when the file is missing, too large or not a record.
bool readQcRecord(const std::string& path, QcRecord& out, std::string& error);

// The quality name of a fix quality code of the position records (NMEA GGA).
const char* gpsQualityName(int fixQuality);
