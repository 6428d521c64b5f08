#include "SurveySceneOption.h"

#include "KaldorSimulator.h"
#include "SurveyScene.h"

#include <charconv>
#include <cmath>

bool SurveySceneOption::take(const std::string& option, const std::string& value, std::string& error)
{
    if (option == "--scene") {
        auto s = std::make_shared<SurveyScene>();
        if (!loadSurveyScene(value, *s, error)) {
            error = "--scene: " + error;
            return false;
        }
        m_scene = std::move(s);
        return true;
    }
    double t = 0.0;
    const char* b = value.data();
    const char* e = b + value.size();
    const auto r = std::from_chars(b, e, t);
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(t) || t <= 0.0) {
        error = "--scene-start takes seconds since 1970 (UTC), such as the output of date +%s";
        return false;
    }
    m_start = t;
    return true;
}

bool SurveySceneOption::check(std::string& error) const
{
    if (m_start && !m_scene) {
        error = "--scene-start needs --scene";
        return false;
    }
    return true;
}

void SurveySceneOption::apply(KaldorSimulator& sim) const
{
    if (m_scene)
        sim.setSurvey(m_scene, m_start);
}

namespace {
SurveySceneOption& builtIn()
{
    static SurveySceneOption option;
    return option;
}
} // namespace

void SurveySceneOption::setForBuiltIn(const SurveySceneOption& option) { builtIn() = option; }

const SurveySceneOption& SurveySceneOption::forBuiltIn() { return builtIn(); }
