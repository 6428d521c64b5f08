/*
 * Derives profile names from the project name and the .rd3 files in a folder: baseOf makes the
 * prefix, nextNumber scans the folder for one past the largest number, and numbered pads it; both
 * public functions rescan the folder on every call.
 */
#include "ProfileNaming.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string baseOf(const std::string& projectName)
{
    std::string base = projectName.empty() ? "Profile_" : projectName;
    if (base.back() != '_')
        base += '_';
    return base;
}

// Largest number after `base` among base*.rd3 in `folder`, plus one; 0 when none.
long nextNumber(const std::string& folder, const std::string& base)
{
    long next = 0;
    std::error_code ec;
    // A missing or unreadable folder sets ec and yields no entries, so the result is 0.
    for (const auto& e : fs::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.size() < base.size() + 4 || name.compare(0, base.size(), base) != 0 ||
            name.compare(name.size() - 4, 4, ".rd3") != 0)
            continue;
        std::string rest = name.substr(base.size());
        // For base Site_ and Site_012.rd3, rest is 012, n 12 and next 13; a name without leading
        // digits counts as 0.
        rest = rest.substr(0, rest.find('.'));
        long n = 0;
        for (char c : rest) {
            // Long digit runs stop growing instead of overflowing.
            if (c < '0' || c > '9' || n > 100000000)
                break;
            n = n * 10 + (c - '0');
        }
        next = std::max(next, n + 1);
    }
    return next;
}

std::string numbered(const std::string& base, long n)
{
    char buf[32];
    // At least three digits: 7 gives 007, while 1234 stays 1234.
    std::snprintf(buf, sizeof buf, "%03ld", n);
    return base + buf;
}

} // namespace

std::string NextFreeProfileName(const std::string& folder, const std::string& projectName)
{
    const std::string base = baseOf(projectName);
    return numbered(base, nextNumber(folder, base));
}

std::string NewestProfileName(const std::string& folder, const std::string& projectName)
{
    const std::string base = baseOf(projectName);
    const long n = nextNumber(folder, base);
    return n >= 1 ? numbered(base, n - 1) : std::string();
}
