// The measurement goes where the operator's project is: a project created or
// opened by the workflow receives the profiles the document measures against
// the built-in simulator, and its project file lists them.
#include "AcqBench.h"
#include "ProjectWorkflow.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::writeFileBytes;

TEST(ProjectMeasure, ProfilesLandInTheChosenProject)
{
    acqtest::Bench b;
    const fs::path cwd = fs::current_path();
    const fs::path field = b.dir / "field";
    fs::create_directories(field);
    writeFileBytes(field / "Bridge.delva", "DELVA PROJECT HEADER VERSION: 1\nCOMMENTS:\nold survey\nSWATHS:\n");

    ProjectWorkflow w(b.app);
    ASSERT_EQ(w.CreateProject((field / "Bridge.delva").string()), ProjectWorkflow::Ok);
    EXPECT_NE(readFileBytes(field / "Bridge.delva_backup_00").find("old survey"), std::string::npos);

    // The header's trigger lines follow the header set's code: a time trigger.
    b.app.parameters().headerSet.triggerCode = 128;
    ASSERT_TRUE(b.doc->ConnectUnit(true));
    for (const char* expected : {"Bridge_000", "Bridge_001"}) {
        b.doc->setTraceLimit(40);
        ASSERT_TRUE(b.doc->OnStart()) << b.ui.all();
        EXPECT_EQ(b.doc->profileName(), expected);
        ASSERT_TRUE(b.pump([&] { return b.doc->traceLimitReached(); })) << b.ui.all();
        ASSERT_TRUE(b.doc->OnStop());
        EXPECT_TRUE(fs::exists(field / (std::string(expected) + "_A000.rd3")));
        EXPECT_TRUE(fs::exists(field / (std::string(expected) + ".cfb")));
    }
    // Nothing went to the folder the program started in.
    EXPECT_FALSE(fs::exists(b.project() / "Bridge_000_A000.rd3"));
    EXPECT_TRUE(fs::is_directory(field / "Bridge_Tomvex"));
    ProjectFile pf;
    ASSERT_EQ(pf.ReadProject((field / "Bridge.delva").string()), 0);
    EXPECT_EQ(pf.swathNames(), (std::vector<std::string>{"Bridge_000", "Bridge_001"}));

    // Opening the project again names the last profile; a stored profile
    // opens from any of its channel files at channel 0.
    b.app.settings().defaultFileName = "Other";
    ASSERT_EQ(w.OpenProject((field / "Bridge.delva").string()), ProjectWorkflow::Ok);
    EXPECT_EQ(w.lastProfileName(), "Bridge_001");
    EXPECT_EQ(CDELVA_Doc::NextProfileName(b.app.currentDir().string(), b.app.settings().defaultFileName),
              "Bridge_002");
    std::string channelZero;
    ASSERT_EQ(w.ResolveSwath((field / "Bridge_000_A001.rad").string(), {}, channelZero), ProjectWorkflow::Ok);
    ASSERT_EQ(w.PrepareStoredProfile(channelZero), ProjectWorkflow::Ok);
    ASSERT_EQ(b.doc->OpenStoredProfile(channelZero), 0) << b.ui.all();
    EXPECT_EQ(b.doc->profiles().profileName, "Bridge_000");
    EXPECT_EQ(b.stored(0), 40);
    // The trigger source comes back from the stored header.
    b.app.state().triggerSource = TriggerDistance;
    ASSERT_EQ(b.doc->OpenStoredProfile(channelZero), 0) << b.ui.all();
    EXPECT_EQ(b.app.state().triggerSource, TriggerTime);
    fs::current_path(cwd);
}
