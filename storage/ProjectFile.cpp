#include "ProjectFile.h"

#include "TextFile.h"

#include <filesystem>

namespace {
// Longer than the 254 the format promises: a long line a user typed must
// survive being read and written back.
constexpr std::size_t kLineMax = 65536;
const char* const kHeader[] = {"DELVA PROJECT HEADER VERSION: 1", "COMMENTS:", "SWATHS:"};
} // namespace

int ProjectFile::WriteProject(bool withHeader)
{
    TextWriter w;
    if (withHeader)
        for (const char* h : kHeader)
            w.printf("%s\n", h);
    for (const auto& l : lines)
        w.printf("%s\n", l.c_str());
    // Replaced whole, so a failed write never leaves half a project file.
    return writeFileReplacing(path, w.text()) ? 0 : -1;
}

int ProjectFile::ReadProject(const std::string& file)
{
    path = file;
    TextLineReader in(file, kLineMax);
    if (!in.isOpen())
        return -1;
    lines.clear();
    swathCount = 0;
    swathsLine = 0;
    swathsIndex = -1;
    std::string line;
    int number = 0;
    while (in.next(line)) {
        ++number;
        if (line.empty())
            continue;
        lines.push_back(line);
        // A second "SWATHS:" line (a file edited by hand) starts the list anew:
        // the swaths are the lines after the last one.
        if (line == "SWATHS:") {
            swathsLine = number;
            swathsIndex = static_cast<int>(lines.size()) - 1;
            swathCount = 0;
        } else if (swathsLine != 0) {
            ++swathCount;
        }
    }
    return swathsLine != 0 ? 0 : -2;
}

std::string ProjectFile::projectNameOf(const std::string& profileName)
{
    const auto u = profileName.rfind('_');
    if (u == std::string::npos || u == 0)
        return {};
    return profileName.substr(0, u) + ".delva";
}

int ProjectFile::NewProject(const std::string& file)
{
    path = file;
    lines.clear();
    swathCount = 0;
    swathsLine = 0;
    swathsIndex = -1;
    return WriteProject(true);
}

int ProjectFile::AddSwath(const std::string& profileName)
{
    // The profile name may carry its folder; the project file lies beside it.
    const std::filesystem::path p(profileName);
    const std::string name = p.filename().string();
    const std::string project = projectNameOf(name);
    if (project.empty())
        return -12;
    path = (p.parent_path() / project).string();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        const int r = ReadProject(path);
        if (r != 0)
            return r;
        lines.push_back(name + ": 1");
        return WriteProject(false) == 0 ? 0 : -10;
    }
    lines.clear();
    lines.push_back(name + ": 1");
    return WriteProject(true) == 0 ? 0 : -11;
}

int ProjectFile::RemoveLastSwath()
{
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return 0;
    const int r = ReadProject(path);
    if (r != 0)
        return r;
    // Only a swath line goes: a project without swaths keeps its header.
    if (!lines.empty() && static_cast<int>(lines.size()) - 1 > swathsIndex)
        lines.pop_back();
    return WriteProject(false) == 0 ? 0 : -10;
}

std::vector<std::string> ProjectFile::swathNames() const
{
    std::vector<std::string> out;
    if (swathsIndex < 0)
        return out;
    for (std::size_t i = static_cast<std::size_t>(swathsIndex) + 1; i < lines.size(); ++i) {
        std::string s = lines[i];
        const auto colon = s.rfind(':');
        if (colon != std::string::npos && colon != 0)
            s.resize(colon);
        out.push_back(s);
    }
    return out;
}
