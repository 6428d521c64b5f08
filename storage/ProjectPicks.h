#pragma once
// The picks of every profile of a project: each PROJECT*.picks.csv in the
// project folder, in name order. A file that cannot be read is named in
// `problems` and left out; the rest still count.
#include "PickFile.h"

#include <filesystem>
#include <string>
#include <vector>

struct ProfilePicks {
    std::string profile; // the file name without ".picks.csv"
    std::vector<Pick> picks;
};

std::vector<ProfilePicks> ReadProjectPicks(const std::filesystem::path& folder, const std::string& projectName,
                                           std::vector<std::string>& problems);
