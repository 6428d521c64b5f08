#pragma once
// The project file PROJECT.delva: three header lines, then one "NAME: 1" line
// per swath (profile) in the order they were measured.

#include <string>
#include <vector>

class ProjectFile {
public:
    std::string path;
    std::vector<std::string> lines; // every non-empty line, header included
    int swathCount = 0;
    int swathsLine = 0;  // 1-based line number of "SWATHS:" (0: none)
    int swathsIndex = -1; // index of "SWATHS:" in lines (-1: none)

    int WriteProject(bool withHeader);   // 0 or -1
    int ReadProject(const std::string& file); // 0, -1 or -2
    int AddSwath(const std::string& profileName); // 0, -10, -11, -12 or a read error
    int RemoveLastSwath();                // 0, -10 or a read error
    // A new project: `file` becomes the path, the lines empty, the file written with its header.
    int NewProject(const std::string& file);

    // Swath names listed for selection: the lines after "SWATHS:", each cut
    // before its last colon.
    std::vector<std::string> swathNames() const;

    // The project file of a profile: name up to its last underscore + ".delva"
    // ("" when there is no usable underscore).
    static std::string projectNameOf(const std::string& profileName);
};
