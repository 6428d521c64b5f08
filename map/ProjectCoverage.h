#pragma once
// The coverage of a project's profiles for the map: every profile's position
// file (PROFILE.cpss) beside the project, its swath from the array geometry,
// the antenna's track with its fix qualities, and the gaps and overlaps
// between the swaths. Profiles positioned by the wheel only are left out.
// GPS and total-station positions are metres north and east of the local
// centre (gps_local.csc), which places them on the map.
//
// A position file read once is read again only when its size or time
// changes, so calling update() every few seconds while a profile grows reads
// just that profile.

#include "MapCoverage.h"
#include "PositionRecord.h"
#include "SwathCoverage.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class ProjectCoverage {
public:
    enum class Kind { None, Wheel, Gps, TotalStation };

    // The gap width above which a gap is marked; 0 for one channel spacing.
    void setGapWidth(double metres) { m_gapWidth = metres; }
    void setMaxCells(std::size_t cells) { m_maxCells = cells; }

    // Every PROJECT_*.cpss in `folder` (the profiles of PROJECT.delva).
    // `live` names the profile being measured, if any.
    // Without `areas` the swaths and tracks are brought up to date but the
    // areas and gaps of the last full update are kept (the grid costs a few
    // hundred milliseconds on a large survey).
    const MapCoverage& update(const std::filesystem::path& folder, const std::string& project,
                              const ArrayGeometry& geometry, const std::string& live = {}, bool areas = true);
    const MapCoverage& coverage() const { return m_map; }
    // The metric result behind it (areas, gaps with their widths).
    const coverage::Result& result() const { return m_result; }

    // What positioned a profile, from its records.
    static Kind kindOf(const std::vector<PositionRecord>& records);
    // Profile names (file stems) of the project in `folder`, sorted.
    static std::vector<std::string> profilesOf(const std::filesystem::path& folder, const std::string& project);

private:
    struct Cached {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time;
        std::vector<PositionRecord> records;
    };
    std::map<std::string, Cached> m_files;
    MapCoverage m_map;
    coverage::Result m_result;
    double m_gapWidth = 0;
    std::size_t m_maxCells = 2'000'000;
    // What the last result was made from, to skip work when nothing moved.
    std::string m_signature;
};
