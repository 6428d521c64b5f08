#pragma once
// The --scene FILE and --scene-start UNIX_SECONDS options of the programs that
// run the simulated unit (delvasoft --simulator, delva acquire --simulator,
// kaldor-sim): the scene is read when the option is taken, so a bad file is
// reported before anything starts.

#include <memory>
#include <optional>
#include <string>

class KaldorSimulator;
struct SurveyScene;

class SurveySceneOption {
public:
    // True when `option` is one of the two; then `value` was taken, and on a
    // bad value `error` says why.
    static bool isOption(const std::string& option) { return option == "--scene" || option == "--scene-start"; }
    bool take(const std::string& option, const std::string& value, std::string& error);
    // After all options: --scene-start without --scene is an error.
    bool check(std::string& error) const;

    bool given() const { return m_scene != nullptr || m_start.has_value(); }
    const std::shared_ptr<const SurveyScene>& scene() const { return m_scene; }
    std::optional<double> start() const { return m_start; }

    void apply(KaldorSimulator& sim) const;

    // The scene of every built-in simulator this run creates (delvasoft
    // --scene); set before the link is built.
    static void setForBuiltIn(const SurveySceneOption& option);
    static const SurveySceneOption& forBuiltIn();

    static constexpr const char* kHelp =
        "  --scene FILE             traces of the survey scene FILE (docs/survey-scene.md): the\n"
        "                           array walks its profiles and the traces show what is buried\n"
        "  --scene-start UNIX_SECS  when the walk begins (wall clock, seconds since 1970; give the\n"
        "                           GPS simulator the same); default: at the first start\n";

private:
    std::shared_ptr<const SurveyScene> m_scene;
    std::optional<double> m_start;
};
