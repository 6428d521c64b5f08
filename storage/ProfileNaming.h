#pragma once
// Profile names in a project folder: the project name, "_" and a number of
// at least three digits ("Profile_" when the project has no name).

#include <string>

// The next free profile name in `folder` for a project name: the largest
// number after the project name among the .rd3 files, plus one (000 when none).
std::string NextFreeProfileName(const std::string& folder, const std::string& projectName);
// The newest profile name in `folder` for a project name (the one before the
// next free one); empty when the folder holds none.
std::string NewestProfileName(const std::string& folder, const std::string& projectName);
