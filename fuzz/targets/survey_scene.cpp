// A survey scene file (--scene) as the simulators read it, then the walk
// through it and one trace of the simulated unit at a few moments.

#include "FuzzSupport.h"
#include "SurveyRun.h"
#include "SurveyScene.h"
#include "SurveyWalk.h"

#include <cmath>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("site.scene", data, size);
    auto scene = std::make_shared<SurveyScene>();
    std::string error;
    if (!loadSurveyScene(path, *scene, error)) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    const SurveyWalk walk(*scene);
    const double end = walk.duration();
    if (!std::isfinite(end) || end < 0.0)
        std::abort();
    SurveyRun run(scene, WalkStart{});
    float trace[128];
    for (double f : {-0.5, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0}) {
        const WalkPose p = walk.at(end * f);
        const WalkPose q = walk.atWheel(p.wheel);
        if (!std::isfinite(p.position.east) || !std::isfinite(p.position.north) || !std::isfinite(q.position.east) ||
            !std::isfinite(q.position.north) || !std::isfinite(p.heading))
            std::abort();
        const ScenePoint at = SurveyWalk::offset(p, 0.0, run.channelRight(1, 16));
        run.render(at, -3.0, 0.4, trace, 128);
        for (float v : trace)
            if (!std::isfinite(v))
                std::abort();
    }
    return 0;
}
