// `delva probe --simulator` as a user runs it: a fresh settings folder with the
// shipped default files, the built-in unit, one trace of every channel.
#include "VethPair.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

TEST(Probe, ShippedDefaultsGoOutInTheirChannelOrder)
{
    int status = -1;
    const std::string out = runCapture(programPath("delva") + " probe --simulator 2>&1", status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(0, WEXITSTATUS(status)) << out;
    // The shipped channel order must fit the shipped firing tables.
    EXPECT_EQ(std::string::npos, out.find("does not fit")) << out;
    EXPECT_NE(std::string::npos, out.find("unit: ")) << out;
    EXPECT_NE(std::string::npos, out.find("channel 0: samples=512")) << out;
    EXPECT_NE(std::string::npos, out.find("channel 15: samples=512")) << out;
}
