#pragma once
// PROFILE.picks.csv: the objects the operator marked in a profile (a pipe, a
// void, a cable), one line each. UTF-8, '.' decimals, one header line, fields
// quoted where they hold a comma, a quote or a line break. Saved whole by
// writing a new file and renaming it over the old one, so a crash in the
// middle of a save leaves the previous file.
//
// The reader takes files from anywhere: anything that is not exactly this
// format is refused with a message, never half read.
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kPickHeader =
    "trace,sample,time_ns,depth_m,channel,easting,northing,latitude,longitude,code,note";

// A CSV field as the picks file writes it: quoted, with its quotes doubled,
// where it holds a comma, a quote or a line break.
std::string CsvField(const std::string& s);

struct Pick {
    int trace = 0;      // 1-based trace number, as in the marker and position files
    int sample = 0;     // 0-based sample in the trace
    double timeNs = 0;  // two-way time of the sample
    double depthM = 0;  // depth at the velocity in use
    int channel = 0;    // 0-based channel (the nnn of PROFILE_Annn)
    // Projected coordinates (UTM, or the local system of a total station) and
    // WGS 84 degrees; empty when the profile has none.
    std::optional<double> easting, northing, latitude, longitude;
    std::string code;
    std::string note;
    bool operator==(const Pick&) const = default;
};

class PickFile {
public:
    static constexpr std::size_t kLineMax = 4096;    // bytes, line end excluded
    static constexpr std::size_t kMaxPicks = 100000; // lines after the header
    static constexpr std::size_t kTextMax = 1000;    // bytes of a code or note

    // FOLDER/PROFILE.picks.csv for a profile path FOLDER/PROFILE.
    static std::string pathOf(const std::string& profilePath);

    // Replaces `picks` with the file's. A missing file is no pick yet: true with
    // none. False with `error` set for a file that cannot be read or is not a
    // picks file; `picks` is then empty.
    bool read(const std::string& path);
    // The same from bytes (`where` names them in messages).
    bool parse(const std::string& bytes, const std::string& where = "picks file");
    // Writes every pick by replace-and-rename. False (old file unchanged) on failure.
    bool write(const std::string& path) const;

    // One pick as its stored line (no line end).
    static std::string formatLine(const Pick& p);
    // The whole file's text.
    std::string text() const;

    std::vector<Pick> picks;
    std::string error;
};

// A number as stored in the open formats: '.' decimals whatever the locale,
// the shortest text that reads back as `decimals` allow.
std::string formatNumber(double v, int decimals);
