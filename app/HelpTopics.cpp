/*
 * Keeps the fixed table of help topic numbers and page names, and where the help pages sit.
 */
#include "HelpTopics.h"

namespace help {

const std::vector<Topic>& topics()
{
    // Built once on the first call and shared by every later lookup.
    static const std::vector<Topic> t = {
        {101, "index.html", "DELVASoft Help"},
        {102, "projects.html", "Projects and profiles"},
        {103, "measuring.html", "Measuring"},
        {104, "display.html", "The radargram, the trace view and the status bar"},
        {105, "channels.html", "Channels configuration and channel order"},
        {106, "filters.html", "Filters"},
        {107, "positioning.html", "Positioning, tie-in points and features"},
        {108, "export.html", "Files for the 3-D slicing program"},
        {109, "keys.html", "Commands, keys and toolbar"},
        {110, "health.html", "Survey health: the strip, its alarms and the QC record"},
        {111, "planview.html", "The plan view: depth slices of the whole survey"},
    };
    return t;
}

std::string pageOf(int topic)
{
    for (const Topic& t : topics())
        if (t.id == topic)
            return t.page;
    // An unknown number falls back to the first entry: pageOf(999) gives "index.html".
    return topics().front().page;
}

std::filesystem::path folder(const std::filesystem::path& defaultFilesFolder)
{
    // The help pages live in a "help" subfolder of the default files folder.
    return defaultFilesFolder / "help";
}

} // namespace help
