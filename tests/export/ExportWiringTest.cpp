// "&Save Files for Tomvex" in the main window: enabled while a profile is
// open and nothing is measured, and it writes the export of the open profile
// with its report in the message alert.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "ChannelOrderTable.h"
#include "ExportWiring.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "TempDir.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "QtMeasurementUi.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

// Writes Site_002 (four channels of 50 traces, wheel trigger, a straight
// 9.8 m path) with channels 1 and 2 marked for the combined file.
void writeProfile(const fs::path& folder)
{
    // The template gives 16 samples per trace, four channels and an interval of 0.1. The 16
    // samples match the traces stored below.
    CProfile templ(0, "", 16);
    templ.rd3Path = (folder / "Site_002.rd3").string();
    templ.channels = 4;
    templ.interval = 0.1;
    ChannelOrderTable order;
    order.setChannelCount(4);
    // Only rows 1 and 2 carry the flag 1, so the combined export holds two channels of 50 traces
    // each: NUMBER_OF_CH:2 and LAST TRACE:100.
    for (int i = 0; i < 4; ++i)
        order.rows[i] = {1, "T1R" + std::to_string(i + 1), 0.1f * i, 0.0f, i == 1 || i == 2 ? 1 : 0};
    order.BuildChannelNames(4);
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);
    std::vector<std::int16_t> data(16);
    CTrace t(16);
    for (auto& p : set.profiles) {
        for (int k = 0; k < 50; ++k) {
            // Every sample of trace k in channel c holds c*100 + k, so each trace of each channel
            // differs from all the others.
            data.assign(16, static_cast<std::int16_t>(p->channelIndex * 100 + k));
            t.assignSamples(data.data());
            ASSERT_EQ(p->StoreTrace(t), 0);
        }
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    ASSERT_EQ(set.positions.CreatePositionFile(set.profileFile("")), 0);
    // Positions are written for traces 1, 8, 15 … 50, at east = 0.2*(k-1). Trace 50 therefore lies
    // at 9.8 m.
    for (int k = 1; k <= 50; k += 7) {
        PositionRecord r;
        r.traceNumber = k;
        r.east = 0.2 * (k - 1);
        set.positions.AppendPosition(r);
    }
    set.CloseAll(false);
}

} // namespace

TEST(ExportWiring, SaveFilesForTomvexWritesTheOpenProfile)
{
    TempDir dir;
    const fs::path project = dir / "project";
    const fs::path settings = dir / "settings";
    fs::create_directories(project);
    fs::create_directories(settings);
    writeFileBytes(settings / "FCODES.TXT", "# points\r\n1 Manhole\r\n");
    writeProfile(project);

    SilentOperatorUi operatorUi;
    CDELVA_App app(operatorUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(settings);
    ASSERT_TRUE(app.InitInstance());
    app.settings().currentDir = project.string();
    app.settings().defaultFileName = "Site";
    LinkWiring link(app, true);
    ExportWiring exportWiring(app, link);
    CMainFrame frame(app);
    link.install(frame);
    exportWiring.install(frame);
    CDELVA_Doc& doc = link.doc();
    // The Tomvex command is enabled only while this query reports an open profile and the
    // application is not measuring.
    frame.setProfileOpenQuery([&doc] { return doc.profiles().isOpen; });
    QAction* save = frame.action(cmd::SaveForTomvex);
    ASSERT_NE(save, nullptr);

    frame.updateCommandStates();
    EXPECT_FALSE(save->isEnabled()); // no profile
    ASSERT_EQ(doc.profiles().OpenExisting((project / "Site_002_A000.rd3").string()), 0);
    frame.updateCommandStates();
    EXPECT_TRUE(save->isEnabled());
    app.state().measuring = true;
    frame.updateCommandStates();
    EXPECT_FALSE(save->isEnabled());
    app.state().measuring = false;
    frame.updateCommandStates();
    ASSERT_TRUE(save->isEnabled());

    // The report of the wheel-positioned path comes in the message alert.
    std::vector<std::string> shown;
    // The save runs a modal alert inside trigger(), so this 10 ms timer reads each visible alert's
    // label text and clicks its "OK (Enter)" button from within that loop.
    QTimer press;
    press.setInterval(10);
    QObject::connect(&press, &QTimer::timeout, [&] {
        QDialog* d = link.measurementUi().currentAlert();
        if (!d || !d->isVisible())
            return;
        std::string text;
        for (QLabel* l : d->findChildren<QLabel*>())
            text += l->text().toStdString();
        shown.push_back(text);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == "OK (Enter)")
                b->click();
    });
    press.start();
    save->trigger();
    press.stop();
    ASSERT_EQ(shown.size(), 1u);
    // The figure matches 50 traces at 0.1 m (5.0 m) less the 9.8 m covered by the positions.
    EXPECT_NE(shown[0].find("Recalculated length difference (m): -4.800000"), std::string::npos) << shown[0];

    const fs::path out = project / "Site_Tomvex";
    const std::string rad = readFileBytes(out / "Site_002.rad");
    EXPECT_NE(rad.find("NUMBER_OF_CH:2\r\n"), std::string::npos) << rad;
    EXPECT_NE(rad.find("LAST TRACE:100\r\n"), std::string::npos) << rad;
    // 100 traces × 16 samples × 2 bytes = 3200 bytes.
    EXPECT_EQ(fs::file_size(out / "Site_002.rd3"), 100u * 16u * 2u);
    EXPECT_TRUE(fs::exists(out / "Site_002_G01.pos"));
    EXPECT_EQ(readFileBytes(out / "FCODES.TXT"), readFileBytes(settings / "FCODES.TXT"));
    // The settings' FCODES.TXT is copied both into the export folder and, as FCODES.TXT.raw,
    // beside the profile.
    EXPECT_EQ(readFileBytes(project / "FCODES.TXT.raw"), readFileBytes(settings / "FCODES.TXT"));
}
