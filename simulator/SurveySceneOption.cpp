/*
 * Collects the scene options, checks them together and applies them to a simulator. One static
 * instance holds the choice for every built-in simulator.
 */
#include "SurveySceneOption.h"

#include "KaldorSimulator.h"
#include "SurveyScene.h"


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
    if (option == "--scene-profile") {
        if (value.empty()) {
            error = "--scene-profile takes a profile name of the scene";
            return false;
        }
        m_profile = value;
        return true;
    }
    // Any option other than the two above is handed to the start parser, so callers pass only
    // options that isOption accepts.
    return m_start.parse(value, error);
}

bool SurveySceneOption::check(std::string& error)
{
    if (!m_scene && (m_start.given() || !m_profile.empty())) {
        error = m_start.given() ? "--scene-start needs --scene" : "--scene-profile needs --scene";
        return false;
    }
    if (!m_profile.empty()) {
        // The profile is selected on a copy because the held scene is const and may be shared.
        // Clearing m_profile keeps a second check from selecting it again.
        auto one = std::make_shared<SurveyScene>(*m_scene);
        if (!selectSceneProfile(*one, m_profile, error))
            return false;
        m_scene = std::move(one);
        m_profile.clear();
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
    // A function-local static, created on first use and shared by setForBuiltIn and forBuiltIn.
    static SurveySceneOption option;
    return option;
}
} // namespace

void SurveySceneOption::setForBuiltIn(const SurveySceneOption& option) { builtIn() = option; }

const SurveySceneOption& SurveySceneOption::forBuiltIn() { return builtIn(); }
