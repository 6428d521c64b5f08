#include "MapPicksWiring.h"

#include "ProjectPicks.h"

std::vector<MapPick> ProjectMapPicks(const std::filesystem::path& folder, const std::string& projectName)
{
    // A damaged picks file is reported when its profile is opened; the map
    // shows the others.
    std::vector<std::string> problems;
    std::vector<MapPick> out;
    for (const ProfilePicks& pp : ReadProjectPicks(folder, projectName, problems))
        for (const Pick& p : pp.picks)
            if (p.latitude && p.longitude)
                out.push_back({GeoPoint{*p.latitude, *p.longitude}, p.code, pp.profile});
    return out;
}
