#pragma once
// Shared by the tests that run `delva acquire` as a process.

#include "ParameterFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace delva::test {

// A parameter file with a fast time trigger (about 500 traces a second) in the
// settings folder the program uses.
inline void writeFastParameters()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data && *data);
    const std::filesystem::path folder = std::filesystem::path(data) / "DELVASoft";
    std::filesystem::create_directories(folder);
    ParameterFile pf;
    ParameterSet& s = pf.selectedSet();
    s.samples = 256;
    s.stacks = 1;
    s.interval = 0.002;
    pf.triggerSource = TriggerTime;
    ASSERT_TRUE(pf.save(folder / "eeprom.dat"));
}

// The "key: value" lines of a summary.
inline std::map<std::string, std::string> summary(const std::string& text)
{
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (const auto c = line.find(": "); c != std::string::npos)
            m[line.substr(0, c)] = line.substr(c + 2);
    return m;
}

} // namespace delva::test
