/*
 * Turns a --scene-start value into either a fixed start moment or a file to poll for one, and
 * narrows a scene to a single named profile. parse stores a number or an "@FILE" path, and each
 * clears the other. unixSeconds returns the number at once; with a file, it reads the file's first
 * line no more than every 100 ms until that line parses, then keeps the result for good.
 */
#include "WalkStart.h"

#include "SurveyScene.h"

#include <charconv>
#include <cmath>
#include <fstream>

namespace {
// Strips leading spaces and tabs and trailing line ends, spaces and tabs. A single comma becomes
// the decimal point only when there is no dot and no second comma, so " 12,5\n" gives 12.5 but
// "1,000,5" fails. The whole remaining text must parse to a finite value above zero.
bool parseSeconds(const std::string& s, double& out)
{
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == '\n' || s[e - 1] == '\r' || s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    // A script run in a comma-decimal locale writes "1797491387,732".
    std::string text = s.substr(b, e - b);
    if (const auto comma = text.find(','); comma != std::string::npos && text.find('.') == std::string::npos
        && text.find(',', comma + 1) == std::string::npos)
        text[comma] = '.';
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v) || v <= 0.0)
        return false;
    out = v;
    return true;
}
} // namespace

bool WalkStart::parse(const std::string& value, std::string& error)
{
    if (value.size() > 1 && value[0] == '@') {
        m_file = value.substr(1);
        m_known.reset();
        return true;
    }
    double t = 0.0;
    if (!parseSeconds(value, t)) {
        error = "--scene-start takes seconds since 1970 (UTC), such as the output of date +%s, or @FILE";
        return false;
    }
    m_known = t;
    m_file.clear();
    return true;
}

std::optional<double> WalkStart::unixSeconds()
{
    // Not given at all (no moment, no file) returns an empty optional, just as a file without a
    // moment yet does.
    if (m_known || m_file.empty())
        return m_known;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_nextLook)
        return std::nullopt;
    // The next look is scheduled before reading, so a missing or unparsable file is tried again
    // 100 ms later. Once a moment parses, the check above returns it without opening the file
    // again.
    m_nextLook = now + std::chrono::milliseconds(100);
    std::ifstream f(m_file);
    std::string text;
    if (f && std::getline(f, text)) {
        double t = 0.0;
        if (parseSeconds(text, t))
            m_known = t;
    }
    return m_known;
}

double WalkStart::unixNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool selectSceneProfile(SurveyScene& scene, const std::string& name, std::string& error)
{
    for (const SceneProfile& p : scene.profiles)
        if (p.name == name) {
            // The copy is needed because assign replaces the elements that p refers to.
            const SceneProfile keep = p;
            scene.profiles.assign(1, keep);
            scene.stand = 0.0;
            return true;
        }
    error = "--scene-profile: the scene has no profile " + name;
    return false;
}
