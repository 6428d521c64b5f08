#pragma once
// Section names are compared without regard to case: every store files a
// section under its lower-case name.

#include <string>

inline std::string foldSectionName(const std::string& section)
{
    std::string s = section;
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}
