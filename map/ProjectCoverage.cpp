/*
 * Builds the map's picture of a project's coverage. update() lists the profile position files and
 * reuses cached records for a file whose size and write time are unchanged. It folds every input
 * into a text signature, and when that matches the last full update the previous map comes back
 * untouched. Otherwise each GPS or total-station profile becomes a swath through
 * coverage::buildSwath, and its outline and fix-coloured track are turned into geographic points
 * around the local centre. coverage::analyse supplies the areas and gap outlines, and it runs
 * again only on full updates or when no result exists yet.
 */
#include "ProjectCoverage.h"

#include "Geodesy.h"
#include "GpsState.h"
#include "LocalCentreFile.h"
#include "ProfilePositions.h"
#include "ProjectFile.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Outline points dropped by thinning stay within this of the drawn line (m).
constexpr double kOutlineTolerance = 0.02;
// Track points closer than this to the last kept one, with the same class,
// are not drawn (m).
constexpr double kTrackStep = 0.05;
// A record with a trace number and this fix quality makes kindOf return Wheel at once.
constexpr int kWheelQuality = 11;

// Qualities 1 to 9 count as a GPS fix; 0 and kWheelQuality do not.
bool gpsQuality(int q) { return q >= 1 && q <= 9; }

} // namespace

ProjectCoverage::Kind ProjectCoverage::kindOf(const std::vector<PositionRecord>& records)
{
    bool traces = false, gps = false;
    for (const PositionRecord& r : records) {
        if (r.traceNumber >= 1) {
            traces = true;
            if (r.fixQuality == kWheelQuality)
                return Kind::Wheel;
        }
        // This ignores trace numbers: any record with a quality of 1..9 marks the profile as GPS,
        // even one without a trace.
        gps = gps || gpsQuality(r.fixQuality);
    }
    // Without a record that has a trace number there is nothing to place, whatever the qualities
    // say.
    if (!traces)
        return Kind::None;
    // The station's records carry no fix quality.
    return gps ? Kind::Gps : Kind::TotalStation;
}

std::vector<std::string> ProjectCoverage::profilesOf(const std::filesystem::path& folder, const std::string& project)
{
    std::vector<std::string> names;
    if (project.empty())
        return names;
    // A profile belongs to the project when ProjectFile::projectNameOf maps its stem to this name.
    // An empty project name gives no profiles.
    const std::string want = project + ".delva";
    std::error_code ec;
    // The error_code overloads keep a missing or unreadable folder from throwing: the loop just
    // ends with the names found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".cpss" || !it->is_regular_file(ec))
            continue;
        const std::string stem = it->path().stem().string();
        if (ProjectFile::projectNameOf(stem) == want)
            names.push_back(stem);
    }
    // The sort fixes the order, so update() builds the same signature for the same folder whatever
    // order the directory lists it in.
    std::sort(names.begin(), names.end());
    return names;
}

const MapCoverage& ProjectCoverage::update(const std::filesystem::path& folder, const std::string& project,
                                          const ArrayGeometry& geometry, const std::string& live, bool areas)
{
    const std::vector<std::string> names = profilesOf(folder, project);
    // A positive m_gapWidth wins; otherwise the geometry's median channel spacing is used.
    const double gapWidth = m_gapWidth > 0 ? m_gapWidth : coverage::channelSpacing(geometry);

    std::ostringstream sig;
    // The classic locale and 17 significant digits print every double exactly, so any change in
    // gap width, geometry or centre changes the signature.
    sig.imbue(std::locale::classic());
    sig.precision(17);
    sig << folder.string() << '\n' << project << '\n' << live << '\n' << gapWidth << ' ' << m_maxCells << '\n';
    const ArrayGeometrySettings& gs = geometry.settings();
    sig << gs.antennaForward << ' ' << gs.antennaRight << ' ' << geometry.leftmost() << ' ' << geometry.rightmost();
    for (const ChannelPlace& c : geometry.channels())
        sig << ' ' << c.forward << ',' << c.right;
    sig << '\n';

    std::map<std::string, Cached> files;
    for (const std::string& name : names) {
        const std::filesystem::path file = folder / (name + ".cpss");
        std::error_code ec;
        Cached c;
        c.size = std::filesystem::file_size(file, ec);
        // A file whose size cannot be read is left out of both the cache and the signature.
        if (ec)
            continue;
        c.time = std::filesystem::last_write_time(file, ec);
        auto old = m_files.find(name);
        // Records are moved out of the old cache only when size and write time both match. m_files
        // is then replaced whole, which also drops profiles no longer in the folder.
        if (old != m_files.end() && old->second.size == c.size && old->second.time == c.time) {
            c.records = std::move(old->second.records);
        } else {
            int group = 1;
            // The path is passed without the ".cpss" extension.
            ProfilePositions::ReadPositionRecords((folder / name).string(), c.records, group);
        }
        sig << name << ' ' << c.size << ' ' << c.time.time_since_epoch().count() << '\n';
        files.emplace(name, std::move(c));
    }
    m_files = std::move(files);
    LocalCentre centre;
    // Without a set local centre the swaths are still built for the areas, but nothing is turned
    // into geographic points.
    const bool haveCentre = localcentre::Read((folder / localcentre::kFileName).string(), centre) && centre.isSet();
    sig << (haveCentre ? 1 : 0) << ' ' << centre.latitude << ' ' << centre.longitude << '\n';
    // Same signature: nothing that feeds the map has changed since the last full update.
    if (sig.str() == m_signature)
        return m_map;
    // A partial update leaves the signature, so the next full one still runs.
    if (areas)
        m_signature = sig.str();

    MapCoverage out;
    out.gapSetting = gapWidth;
    std::vector<coverage::Swath> swaths;
    // Called only after haveCentre has been checked, so centre holds a set origin.
    const auto toGeo = [&](PlanPoint p) {
        const geo::Degrees d = geo::FromLocalOffsets(centre.latitude, centre.longitude, p.north, p.east);
        return GeoPoint{d.lat, d.lon};
    };
    for (const auto& [name, file] : m_files) {
        const Kind kind = kindOf(file.records);
        // Wheel profiles and profiles without traced records get neither a swath nor a track.
        if (kind == Kind::None || kind == Kind::Wheel)
            continue;
        // The array's path: one position per trace, the last one given.
        std::map<int, coverage::Sample> byTrace;
        // A later record for the same trace overwrites an earlier one, and the map's key order
        // puts the samples in trace order. Traces 3, 1, 3 give two samples: trace 1, then the last
        // record for trace 3.
        for (const PositionRecord& r : file.records)
            if (r.traceNumber >= 1 && (kind == Kind::TotalStation || gpsQuality(r.fixQuality)))
                byTrace[r.traceNumber] = {r.east, r.north};
        std::vector<coverage::Sample> samples;
        samples.reserve(byTrace.size());
        for (const auto& [t, s] : byTrace)
            samples.push_back(s);
        coverage::Swath sw = coverage::buildSwath(samples, geometry);
        sw.name = name;
        // The swath is added before the centre check, so a profile that is not placed still counts
        // in the areas.
        swaths.push_back(sw);

        if (!haveCentre) {
            ++out.notPlaced;
            continue;
        }
        MapCoverage::Swath m;
        m.name = name;
        m.live = name == live;
        // The left edge forward and then the right edge reversed close the outline as one ring.
        // Each side is thinned to kOutlineTolerance first.
        for (const PlanPoint& p : coverage::simplify(sw.left, kOutlineTolerance))
            m.outline.push_back(toGeo(p));
        const auto right = coverage::simplify(sw.right, kOutlineTolerance);
        for (auto it = right.rbegin(); it != right.rend(); ++it)
            m.outline.push_back(toGeo(*it));

        // The track in the order the receiver gave it. A position without a
        // fix keeps the last place, so the stretch until the next fix shows
        // as having none.
        PlanPoint last{};
        bool have = false;
        for (const PositionRecord& r : file.records) {
            if (!std::isfinite(r.north) || !std::isfinite(r.east))
                continue;
            const FixClass c = kind == Kind::TotalStation ? FixClass::TotalStation : fixClassOf(r.fixQuality);
            PlanPoint p{r.east, r.north};
            // A GPS record without a fix is drawn at the last kept place with its own class. One
            // that comes before any fix is dropped.
            if (kind == Kind::Gps && !gpsQuality(r.fixQuality)) {
                if (!have)
                    continue;
                p = last;
            }
            // A point closer than kTrackStep to the last drawn one is skipped only when its class
            // is unchanged, so every change of fix still starts a new coloured stretch.
            if (have && !m.fix.empty() && m.fix.back() == c &&
                std::hypot(p.east - last.east, p.north - last.north) < kTrackStep)
                continue;
            m.track.push_back(toGeo(p));
            m.fix.push_back(c);
            last = p;
            have = true;
        }
        out.swaths.push_back(std::move(m));
    }

    // A result with cell 0 counts as missing, so a partial update still computes the areas when
    // there are none yet.
    if (areas || m_result.cell == 0)
        m_result = coverage::analyse(swaths, gapWidth, m_maxCells);
    out.gridCell = m_result.cell;
    out.coveredArea = m_result.coveredArea;
    out.overlapArea = m_result.overlapArea;
    out.gapArea = m_result.gapArea;
    out.outlineArea = m_result.outlineArea;
    out.gapCount = int(m_result.gaps.size());
    // widestGap stays 0 when no gap was found.
    for (const coverage::Gap& g : m_result.gaps)
        out.widestGap = std::max(out.widestGap, g.width);
    // Gap edges and the survey outline come from m_result, so after a partial update they are
    // those of the last full update.
    if (haveCentre) {
        for (const coverage::Edge& e : m_result.gapEdges)
            out.gapEdges.push_back({toGeo(e.a), toGeo(e.b)});
        for (const PlanPoint& p : m_result.outline)
            out.surveyOutline.push_back(toGeo(p));
    }
    m_map = std::move(out);
    return m_map;
}
