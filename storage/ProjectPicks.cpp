/*
 * Gathers the pick files of one project from a folder and reads them. The folder is scanned for
 * names that start with the project name and end in ".picks.csv", and those names are sorted. Each
 * file is then read with PickFile and turned into one ProfilePicks, named after its file.
 */
#include "ProjectPicks.h"

#include <algorithm>

std::vector<ProfilePicks> ReadProjectPicks(const std::filesystem::path& folder, const std::string& projectName,
                                           std::vector<std::string>& problems)
{
    static const std::string kSuffix = ".picks.csv";
    std::vector<ProfilePicks> out;
    // An empty name would match every pick file in the folder, so it returns nothing.
    if (projectName.empty())
        return out;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // An error opening or stepping the directory ends the scan quietly, keeping the files found so
    // far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        // The test is strictly longer, so "PROJECT.picks.csv" alone is not taken: at least one
        // character must sit between the project name and the suffix.
        if (name.size() > projectName.size() + kSuffix.size() && name.compare(0, projectName.size(), projectName) == 0 &&
            name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
            files.push_back(it->path());
    }
    // All paths share one folder, so sorting full paths sorts by file name.
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        PickFile file;
        if (!file.read(f.string())) {
            problems.push_back(file.error);
            continue;
        }
        const std::string name = f.filename().string();
        out.push_back({name.substr(0, name.size() - kSuffix.size()), std::move(file.picks)});
    }
    return out;
}
