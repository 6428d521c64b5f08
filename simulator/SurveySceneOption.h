#pragma once
// The --scene FILE, --scene-profile NAME and --scene-start UNIX_SECONDS|@FILE
// options of the programs that run the simulated unit (delvasoft
// --simulator, delva acquire --simulator, kaldor-sim): the scene is read when
// the option is taken, so a bad file is reported before anything starts.

#include "WalkStart.h"

#include <memory>
#include <string>

class KaldorSimulator;
struct SurveyScene;

class SurveySceneOption {
public:
    // True when `option` is one of the three; then `value` was taken, and on
    // a bad value `error` says why.
    static bool isOption(const std::string& option)
    {
        return option == "--scene" || option == "--scene-start" || option == "--scene-profile";
    }
    bool take(const std::string& option, const std::string& value, std::string& error);
    // After all options: the profile is picked, and the other two without
    // --scene are an error.
    bool check(std::string& error);

    bool given() const { return m_scene != nullptr || m_start.given() || !m_profile.empty(); }
    const std::shared_ptr<const SurveyScene>& scene() const { return m_scene; }
    const WalkStart& start() const { return m_start; }

    void apply(KaldorSimulator& sim) const;

    static constexpr const char* kHelp =
        "  --scene FILE             traces of the survey scene FILE (docs/survey-scene.md): the\n"
        "                           array walks its profiles and the traces show what is buried\n"
        "  --scene-profile NAME     walk only that profile of the scene\n"
        "  --scene-start UNIX_SECS  when the walk begins (wall clock, seconds since 1970; give the\n"
        "                           GPS simulator the same), or @FILE: when FILE says so (until\n"
        "                           then the array stands at the start); default: the first start\n";

    // The scene of every built-in simulator this run creates (delvasoft
    // --scene); set before the link is built.
    static void setForBuiltIn(const SurveySceneOption& option);
    static const SurveySceneOption& forBuiltIn();

private:
    std::shared_ptr<const SurveyScene> m_scene;
    WalkStart m_start;
    std::string m_profile;
};
