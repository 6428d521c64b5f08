#pragma once
// When a simulated survey's walk begins: given on the wall clock (seconds
// since 1970, UTC), to be read from a file that a script writes once the
// measurement runs ("@FILE"; until then the array stands at the start), or
// not given (each simulator then starts its walk by itself).

#include <chrono>
#include <optional>
#include <string>

class WalkStart {
public:
    // "UNIX_SECONDS" or "@FILE"; false with a message otherwise.
    bool parse(const std::string& value, std::string& error);
    void set(double unixSeconds)
    {
        m_known = unixSeconds;
        m_file.clear();
    }
    bool given() const { return m_known.has_value() || !m_file.empty(); }
    bool fromFile() const { return !m_file.empty(); }

    // The moment, once known; a file is read again at most every 100 ms
    // until it holds one.
    std::optional<double> unixSeconds();

    static double unixNow();

private:
    std::optional<double> m_known;
    std::string m_file;
    std::chrono::steady_clock::time_point m_nextLook{};
};

// Keeps only the profile NAME of the scene, with no standing before or after
// it (the array stands at its start until the walk begins and at its end
// after it). False with a message when the scene has no such profile.
struct SurveyScene;
bool selectSceneProfile(SurveyScene& scene, const std::string& name, std::string& error);
