// Storage and document first: CMeaBuf's slots() member and Qt's keyword macro.
#include "CDELVA_Doc.h"
#include "CDELVA_App.h"

#include "PickWiring.h"

#include "FeatureCodes.h"
#include "FormatExport.h"
#include "OperatorUi.h"
#include "ProfileGeoref.h"

#include <algorithm>

std::vector<std::string> PickFeatureCodes(CDELVA_App& app)
{
    const FeatureCodes codes = readFeatureCodes(app.settingsFile("FCODES.TXT"));
    std::vector<std::string> names;
    for (const auto* list : {&codes.points, &codes.lines})
        for (const FeatureCode& c : *list) {
            const std::string name = c.name.empty() ? std::to_string(c.code) : c.name;
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    return names;
}

void AddPickSources(CDELVA_View::Sources& src, CDELVA_App& app, CDELVA_Doc& doc)
{
    // Read at every "Add Pick…": an edited FCODES.TXT counts at once.
    src.featureCodes = [&app] { return PickFeatureCodes(app); };
    src.placePick = [&app, &doc](Pick& p) {
        const CProfileSet& set = doc.profiles();
        if (p.channel < 0 || p.channel >= int(set.profiles.size()) || !set.profiles[std::size_t(p.channel)])
            return;
        ArrayGeometrySettings geometry; // the operator's element spacing
        geometry.read(app.store());
        const ProfileGeoref geo = GeorefOfProfile(set, &app.channelOrder(), geometry);
        // The ground velocity is kept in m/µs.
        PlacePickInProfile(p, *set.profiles[std::size_t(p.channel)], geo, app.settings().velocity / 1000.0);
    };
    src.pickError = [&app](const std::string& text) { app.ui().message(text, "Picks", OperatorUi::Icon::Error); };
}
