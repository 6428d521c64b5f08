#pragma once
// Feeds the map the project's swath coverage: whenever the tracks are read
// again, and every few seconds while a profile is measured with the map
// shown, so the profile being measured grows on it.

#include "ProjectCoverage.h"

#include <chrono>
#include <filesystem>
#include <string>

class CDELVA_App;
class CMapView;

class MapCoverageFeed {
public:
    static constexpr std::chrono::milliseconds kLiveInterval{3000};
    // While measuring the areas and gaps follow less often than the swaths.
    static constexpr std::chrono::milliseconds kLiveAreasInterval{15000};

    explicit MapCoverageFeed(CDELVA_App& app) : m_app(app) {}

    // Reads what changed and hands the coverage to the map.
    void refresh(CMapView& view, const std::filesystem::path& folder, const std::string& project, bool measuring,
                 bool areas = true);
    // The same at most every kLiveInterval (called on every link tick).
    void tick(CMapView& view, const std::filesystem::path& folder, const std::string& project);

    // The profile being measured: the project's position file written last.
    static std::string newestProfile(const std::filesystem::path& folder, const std::string& project);

private:
    CDELVA_App& m_app;
    ProjectCoverage m_coverage;
    std::chrono::steady_clock::time_point m_last{};
    std::chrono::steady_clock::time_point m_lastAreas{};
};
