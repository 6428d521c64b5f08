#pragma once
// Numbers in files and command output: always a point, whatever the locale
// the GUI runs under.
#include <charconv>
#include <string>

namespace numtext {

inline std::string fixed(double v, int decimals)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

// The number at the start of `s` after blanks; false when there is none.
inline bool parse(const char*& s, const char* end, double& out)
{
    while (s < end && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n'))
        ++s;
    if (s < end && *s == '+')
        ++s;
    const auto r = std::from_chars(s, end, out);
    if (r.ec != std::errc())
        return false;
    s = r.ptr;
    return true;
}

} // namespace numtext
