#pragma once
// The program's help: HTML pages in <default files>/help, one per topic.

#include <filesystem>
#include <string>
#include <vector>

namespace help {

inline constexpr int kStartTopic = 101;

struct Topic {
    int id;
    const char* page;  // file name in the help folder
    const char* title;
};

const std::vector<Topic>& topics();
// Page file name of a topic; the start page for an unknown topic.
std::string pageOf(int topic);
// <default files folder>/help
std::filesystem::path folder(const std::filesystem::path& defaultFilesFolder);

} // namespace help
