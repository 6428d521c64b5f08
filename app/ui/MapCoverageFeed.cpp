/*
 * Hands the map the project's swath coverage, computed by ProjectCoverage from the current array
 * geometry, the stored gap width and, while measuring, the newest position file. refresh does the
 * work, and tick only throttles it. The two timestamps are shared between them: m_last delays the
 * next tick, and m_lastAreas decides when areas and gaps are recomputed.
 */
#include "MapCoverageFeed.h"

#include "ArrayGeometry.h"
#include "CDELVA_App.h"
#include "CMapView.h"
#include "SettingsStore.h"

#include <charconv>
#include <cmath>

std::string MapCoverageFeed::newestProfile(const std::filesystem::path& folder, const std::string& project)
{
    std::string newest;
    std::filesystem::file_time_type when{};
    for (const std::string& name : ProjectCoverage::profilesOf(folder, project)) {
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(folder / (name + ".cpss"), ec);
        // Files whose write time cannot be read are skipped. Because the test is >=, a tie goes to
        // the name listed later. No readable file gives an empty name.
        if (!ec && (newest.empty() || t >= when)) {
            newest = name;
            when = t;
        }
    }
    return newest;
}

void MapCoverageFeed::refresh(CMapView& view, const std::filesystem::path& folder, const std::string& project,
                              bool measuring, bool areas)
{
    // Both timestamps are set here, so a refresh from outside (after a stop) also postpones the
    // next live tick.
    m_last = std::chrono::steady_clock::now();
    if (areas)
        m_lastAreas = m_last;
    ArrayGeometrySettings gs;
    gs.read(m_app.store());
    const ArrayGeometry geometry(m_app.sequences(), m_app.channelOrder(), gs);
    // An unreadable or absent width means one channel spacing.
    double gap = 0;
    const std::string text = m_app.store().getString(ArrayGeometrySettings::kSection, kCoverageGapKey, "");
    const auto r = std::from_chars(text.data(), text.data() + text.size(), gap);
    // Input that cannot be parsed, is not finite, or lies outside 0..100 falls back to 0. For
    // example, "250" or "-1" both give 0.
    if (r.ec != std::errc() || !std::isfinite(gap) || gap < 0 || gap > 100)
        gap = 0;
    m_coverage.setGapWidth(gap);
    // While not measuring, no profile counts as growing.
    const std::string live = measuring ? newestProfile(folder, project) : std::string();
    view.setCoverage(m_coverage.update(folder, project, geometry, live, areas));
}

void MapCoverageFeed::tick(CMapView& view, const std::filesystem::path& folder, const std::string& project)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_last < kLiveInterval)
        return;
    // Ticks come every 3 s, but areas are recomputed only once 15 s have passed since the last
    // area update.
    refresh(view, folder, project, true, now - m_lastAreas >= kLiveAreasInterval);
}
