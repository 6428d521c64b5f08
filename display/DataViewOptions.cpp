/*
 * Holds the display options as dialog field text: From turns the numbers into text, Problem checks
 * the text, and Apply writes checked values over a copy of the current options, leaving their
 * other fields as they were.
 */
#include "DataViewOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// Only spaces and tabs are cut.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::optional<long> wholeNumber(const std::string& text)
{
    const std::string s = trim(text);
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    // The trimmed text must be used up, so "12a" or "1.5" fails; errno catches values out of
    // long's range.
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return v;
}

std::optional<double> number(const std::string& text)
{
    const std::string s = trim(text);
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // std::strtod follows the current C locale for its decimal separator; infinite and NaN text is
    // rejected too.
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return std::nullopt;
    return v;
}
} // namespace

DataViewOptions DataViewOptions::From(const DisplayOptions& o)
{
    DataViewOptions d;
    // Any metricUnits value other than 1 shows as 0.
    d.metricUnits = o.metricUnits == 1 ? 1 : 0;
    d.depthScale = o.depthScale ? 1 : 0;
    d.zeroLevel = std::to_string(o.zeroLevel);
    char buf[64];
    // "%g" gives the short form: 0.1f prints as "0.1", not its full double expansion.
    std::snprintf(buf, sizeof buf, "%g", double(o.groundVelocity));
    d.groundVelocity = buf;
    return d;
}

std::string DataViewOptions::Problem() const
{
    const auto z = wholeNumber(zeroLevel);
    if (!z || *z < 0 || *z > kMaxZeroLevel)
        return "Zero level must be a whole number between 0 and " + std::to_string(kMaxZeroLevel) + ".";
    const auto v = number(groundVelocity);
    // The negated test makes zero and negative speeds fail.
    if (!v || !(*v > 0) || *v > kMaxVelocity)
        return "Ground Velocity must be a number above 0 and at most 300 m/\xC2\xB5s.";
    return {};
}

std::optional<DisplayOptions> DataViewOptions::Apply(const DisplayOptions& current) const
{
    // Apply works only on checked text, so the dereferences below are of values known to parse.
    if (!Problem().empty())
        return std::nullopt;
    DisplayOptions o = current;
    o.metricUnits = metricUnits;
    o.depthScale = depthScale;
    o.zeroLevel = int(*wholeNumber(zeroLevel));
    o.groundVelocity = float(*number(groundVelocity));
    return o;
}
