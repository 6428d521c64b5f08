#pragma once
// Shared by the open-format commands: naming a stored profile on the
// command line, and reading numbers from options.
#include "CProfileSet.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <string>

namespace profileargs {

inline std::string lowerExtension(const std::filesystem::path& p)
{
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Any channel's .rd3 or .rad, or FOLDER/PROFILE itself: the channel file to
// open (FOLDER/PROFILE_A000.rd3 for the latter).
inline std::string channelFileOf(const std::string& given)
{
    const std::filesystem::path p = std::filesystem::absolute(given);
    const std::string ext = lowerExtension(p);
    if (ext == ".rd3" || ext == ".rad")
        return p.string();
    return p.string() + "_A000.rd3";
}

inline bool parseInt(const std::string& s, long lo, long hi, long& v)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && v >= lo && v <= hi;
}

// '.' decimals whatever the locale.
inline bool parseDouble(const std::string& s, double& v)
{
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size() && std::isfinite(v);
}

} // namespace profileargs
