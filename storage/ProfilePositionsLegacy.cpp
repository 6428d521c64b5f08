// The older text file PROFILE.pss, read line by line into position records.
#include "ProfilePositions.h"

#include "FileNumbers.h"
#include "TextFile.h"

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Accepts a value only when parseLong succeeds and the value fits int16_t; otherwise `out` is not
// assigned and keeps its previous value.
bool parseShort(const char*& p, std::int16_t& out)
{
    long v = 0;
    if (!parseLong(p, v) || v < -32768 || v > 32767)
        return false;
    out = static_cast<std::int16_t>(v);
    return true;
}

// Fails when strtod consumes nothing, and then leaves p where it was; on success p moves past the
// number, so successive calls walk the line field by field.
bool parseReal(const char*& p, double& out)
{
    char* end = nullptr;
    out = filenum::strtod(p, &end);
    if (end == p)
        return false;
    p = end;
    return true;
}

// "h:m:s" style groups: numbers with one separator character between them.
bool parseTime(const char*& p, std::int16_t* fields, int count)
{
    for (int i = 0; i < count; ++i) {
        // Exactly one character between fields is skipped, whatever it is, so "12:30:05" and "12
        // 30 05" read alike; a line that ends there fails.
        if (i > 0) {
            if (*p == '\0')
                return false;
            ++p;
        }
        if (!parseShort(p, fields[i]))
            return false;
    }
    return true;
}

// A legacy line; fields missing at the end stay 0. False when not even the
// trace number and the three coordinates are there.
bool parseLegacyLine(const std::string& line, PositionRecord& r)
{
    const char* p = line.c_str();
    long trace = 0;
    if (!parseLong(p, trace) || trace < INT32_MIN || trace > INT32_MAX)
        return false;
    // Reset only after the trace number parsed, so every field not reached below stays 0 as
    // promised.
    r = PositionRecord {};
    r.traceNumber = static_cast<std::int32_t>(trace);
    if (!parseReal(p, r.north) || !parseReal(p, r.east) || !parseReal(p, r.height))
        return false;
    std::int16_t gps[4] = {};
    std::int16_t pc[3] = {};
    // A missing or broken GPS time still gives a valid record; the partly filled array is dropped,
    // so no half time is ever copied in.
    if (!parseTime(p, gps, 4))
        return true;
    r.gpsHour = gps[0];
    r.gpsMinute = gps[1];
    r.gpsSecond = gps[2];
    r.gpsMillisecond = gps[3];
    // The PC time follows the same rule: it is copied only when all three fields parsed.
    if (!parseTime(p, pc, 3))
        return true;
    r.pcHour = pc[0];
    r.pcMinute = pc[1];
    r.pcSecond = pc[2];
    // Result ignored: fix quality is optional and stays 0 when it is absent or out of range.
    parseShort(p, r.fixQuality);
    return true;
}

} // namespace

int ProfilePositions::ReadLegacyPositions(const std::string& path)
{
    // A missing PATH.pss gives -1 and leaves tieInGroup and positions as they were.
    TextLineReader in(path + ".pss", 249);
    if (!in.isOpen())
        return -1;
    // Reset before reading, so group 1 holds unless the header names another group, and earlier
    // positions never mix in.
    tieInGroup = 1;
    positions.clear();
    std::string line;
    bool inHeader = true;
    while (in.next(line)) {
        if (inHeader) {
            static constexpr char kTieIn[] = "#TS Position:";
            if (line.rfind(kTieIn, 0) == 0) {
                // sizeof counts the terminating NUL, hence the -1 to point just past the prefix.
                const char* v = line.c_str() + sizeof kTieIn - 1;
                long n = 0;
                if (parseLong(v, n) && n >= -32768 && n <= 32767)
                    tieInGroup = static_cast<int>(n);
            }
            // The "#TraceN" line ends the header and is itself skipped; a file without it yields
            // no positions but still returns 0.
            if (line.rfind("#TraceN", 0) == 0)
                inHeader = false;
            continue;
        }
        PositionRecord r;
        // Data lines that do not parse are dropped without a report.
        if (parseLegacyLine(line, r))
            positions.push_back(r);
    }
    return 0;
}
