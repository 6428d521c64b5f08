// delva scene FILE: checks a survey scene file and prints the walk through it.
#include "CliCommand.h"

#include "SurveyScene.h"
#include "SurveyWalk.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kUsage = "delva scene FILE   check a simulated survey's scene file and print its walk";

// to_chars writes fixed notation with the given decimals independently of the locale: 12.5 gives
// "12.500".
std::string fixed(double v, int decimals = 3)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

// Loads the scene, prints its origin and element counts, then the walk's total time and each
// profile's timing and geometry.
int runScene(const std::vector<std::string>& args)
{
    // Exactly one argument that does not start with a dash; --help is answered in main before this
    // runs.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        std::fprintf(stderr, "delva scene: give one scene file\nUsage: %s\n", kUsage);
        return 2;
    }
    SurveyScene s;
    std::string error;
    if (!loadSurveyScene(args[0], s, error)) {
        std::fprintf(stderr, "delva scene: %s\n", error.c_str());
        return 1;
    }
    // A UTM origin prints its zone and hemisphere (zone 32 south gives "32S") with three decimals;
    // a geographic origin prints latitude and longitude with nine.
    if (s.originKind == SurveyScene::OriginKind::Utm)
        std::printf("origin: utm %d%c %s %s\n", s.utmZone, s.southern ? 'S' : 'N', fixed(s.originEasting).c_str(),
                    fixed(s.originNorthing).c_str());
    else
        std::printf("origin: geographic %s %s\n", fixed(s.originLatitude, 9).c_str(),
                    fixed(s.originLongitude, 9).c_str());
    std::printf("profiles: %zu\npipes: %zu\nvoids: %zu\nlayers: %zu\n", s.profiles.size(), s.pipes.size(),
                s.voids.size(), s.layers.size());
    // The walk is built from the loaded scene, and its times are looked up by each profile's
    // position k in s.profiles.
    const SurveyWalk walk(s);
    std::printf("stand: %s\n", fixed(s.stand).c_str());
    std::printf("walk_seconds: %s\n", fixed(walk.duration()).c_str());
    for (std::size_t k = 0; k < s.profiles.size(); ++k) {
        const SceneProfile& p = s.profiles[k];
        std::printf("profile: %s begins=%s ends=%s east=%s north=%s heading=%s speed=%s length=%s\n", p.name.c_str(),
                    fixed(walk.profileBegins(int(k))).c_str(), fixed(walk.profileEnds(int(k))).c_str(),
                    fixed(p.start.east).c_str(), fixed(p.start.north).c_str(), fixed(p.heading).c_str(),
                    fixed(p.speed).c_str(), fixed(p.length).c_str());
    }
    return 0;
}

const char* const kHelp =
    "Reads a scene file as the simulators' --scene option does (delva acquire\n"
    "--simulator, delvasoft --simulator, kaldor-sim, delva-gps-sim) and prints what it\n"
    "holds, one key: value a line: origin, profiles, pipes, voids, layers, stand (s),\n"
    "walk_seconds (from the walk's start to the end of the last profile and its\n"
    "standing), and per profile one profile: line with its name, begins= and ends=\n"
    "(seconds from the walk's start when the array walks it), its start point (m),\n"
    "heading (degrees), speed (m/s) and length (m). The format is described in\n"
    "docs/survey-scene.md.\n"
    "\n"
    "Arguments:\n"
    "  FILE        the scene file\n"
    "  --help, -h  this text\n"
    "\n"
    "Exit status: 0 read; 1 the file cannot be read or is not a scene (the line and\n"
    "field on standard error); 2 bad arguments.\n";

const bool reg = registerCliCommand({"scene", kUsage, &runScene, kHelp});

} // namespace
