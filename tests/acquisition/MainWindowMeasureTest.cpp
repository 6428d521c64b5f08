// The main window measuring against the built-in simulator: F2 connects, F3
// opens "NEW PROFILE" and starts, the storing timer fills the files, F5 stops,
// F6 erases. A screenshot of the window while measuring is kept as an artefact.
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "GermanLocale.h"
#include "KV_Ethernet.h"
#include "LinkWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "ProfileCheck.h"
#include "QtMeasurementUi.h"
#include "TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "GuiTestSupport.h"
#include "MainWindowSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <vector>

namespace {

using guitest::UnexpectedDialogs;
using guitest::runUntil;
using guitest::pressWhenShown;
using guitest::artefactFolder;

namespace fs = std::filesystem;

TEST(MainWindowMeasurement, F2F3F5F6AgainstTheSimulator)
{
    delva::test::TempDir dir("gui");
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    ASSERT_TRUE(guitest::startFresh(app, dir.path(), "Field"));
    guitest::useQuickTimeTrigger(app);

    LinkWiring wiring(app, true);
    CMainFrame frame(app);
    wiring.install(frame);
    // Collects the windows shown through the measurement UI. Any collected window is reported as a
    // failure at the end, and the first one is shown if the start fails.
    UnexpectedDialogs unexpected(wiring.measurementUi());
    frame.resize(1200, 800);
    frame.show();

    frame.action(cmd::Connect)->trigger(); // F2
    ASSERT_TRUE(app.connected());
    frame.updateCommandStates();
    // updateCommandStates runs first so the action states reflect the new connection.
    ASSERT_TRUE(frame.action(cmd::Start)->isEnabled());

    pressWhenShown(wiring.measurementUi(), "Start Measurement");
    frame.action(cmd::Start)->trigger(); // F3
    ASSERT_TRUE(wiring.doc().measuring()) << (unexpected.seen.empty() ? "" : unexpected.seen.front());
    // The title ends with the profile's name; the first profile of the "Field" project is
    // Field_000.
    EXPECT_TRUE(frame.windowTitle().endsWith(" >>> Field_000")) << frame.windowTitle().toStdString();
    CDELVA_Doc& doc = wiring.doc();
    // Returns the first profile's stored trace count, or 0 before any profile exists, so the waits
    // below can poll from the start.
    const auto stored = [&doc] {
        const auto& ps = doc.profiles().profiles;
        return ps.empty() ? 0 : ps.front()->tracesStored;
    };
    ASSERT_TRUE(runUntil([&] { return stored() >= 300; }, 20000)) << stored() << " " << doc.measuring() << " " << doc.lastErrorText();
    // While measuring, Stop is enabled and Start is not.
    EXPECT_TRUE(frame.action(cmd::Stop)->isEnabled());
    EXPECT_FALSE(frame.action(cmd::Start)->isEnabled());
    EXPECT_FALSE(frame.measurementField()->text().isEmpty());

    fs::create_directories(artefactFolder());
    EXPECT_TRUE(frame.grab().save(QString::fromStdString((artefactFolder() / "main-window-measuring.png").string())));

    frame.action(cmd::Stop)->trigger(); // F5
    EXPECT_FALSE(doc.measuring());
    const int channels = int(doc.profiles().profiles.size());
    ASSERT_GT(channels, 0);
    // Every channel's files must agree: SAMPLES × LAST TRACE × 2 bytes must equal the .rd3 size,
    // with at least 300 traces.
    for (int ch = 0; ch < channels; ++ch) {
        const auto c = acqtest::readChannel(dir / "project", "Field_000", ch);
        EXPECT_TRUE(c.consistent()) << ch;
        EXPECT_GE(c.lastTrace, 300) << ch;
    }

    // A second profile, erased with F6 and YES.
    pressWhenShown(wiring.measurementUi(), "Start Measurement");
    frame.action(cmd::Start)->trigger();
    ASSERT_TRUE(doc.measuring());
    // The second start takes the next number, Field_001.
    EXPECT_EQ(doc.profileName(), "Field_001");
    ASSERT_TRUE(runUntil([&] { return stored() >= 50; }, 20000)) << stored() << " " << doc.measuring() << " " << doc.lastErrorText() << " received "
        << (doc.profiles().profiles.empty() ? -1 : doc.profiles().profiles[0]->tracesReceived) << " ring "
        << wiring.link().ring().HasData() << " acquiring " ;
    // F6 asks for confirmation; answering "YES (Enter)" erases the running profile's files and
    // leaves Field_000's.
    pressWhenShown(wiring.measurementUi(), "YES (Enter)");
    frame.action(cmd::Restart)->trigger(); // F6
    EXPECT_FALSE(doc.measuring());
    EXPECT_FALSE(fs::exists(dir / "project" / "Field_001_A000.rd3"));
    EXPECT_TRUE(fs::exists(dir / "project" / "Field_000_A000.rd3"));
    for (const auto& t : unexpected.seen)
        ADD_FAILURE() << "unexpected window: " << t;
}

// Measures one profile of 60 traces or more in `folder` with the main window
// and returns the text files written there, by name. Trace counts, dates and
// times are masked only where they have the C locale's form.
std::map<std::string, std::string> measureTextFiles(const fs::path& folder)
{
    SilentOperatorUi opUi;
    CDELVA_App app(opUi, std::make_unique<MemorySettingsStore>());
    if (!guitest::startFresh(app, folder, "Field"))
        return {};
    guitest::useQuickTimeTrigger(app);
    LinkWiring wiring(app, true);
    CMainFrame frame(app);
    wiring.install(frame);
    UnexpectedDialogs unexpected(wiring.measurementUi());
    frame.action(cmd::Connect)->trigger();
    frame.updateCommandStates();
    pressWhenShown(wiring.measurementUi(), "Start Measurement");
    frame.action(cmd::Start)->trigger();
    CDELVA_Doc& doc = wiring.doc();
    EXPECT_TRUE(doc.measuring());
    runUntil([&doc] { return !doc.profiles().profiles.empty() && doc.profiles().profiles.front()->tracesStored >= 60; },
             20000);
    frame.action(cmd::Stop)->trigger();
    for (const auto& t : unexpected.seen)
        ADD_FAILURE() << "unexpected window: " << t;

    // Each value that changes between runs is replaced by '#': the trace count, the six-decimal
    // stop position, the date and the time. Only one group matches per hit, so "$1$2$3$4#" keeps
    // the label: "LAST TRACE:312" becomes "LAST TRACE:#". A value written with a comma does not
    // match and stays, so a locale difference still shows.
    static const std::regex counted("(LAST TRACE:)[0-9]+|(STOP POSITION:) *[0-9]+\\.[0-9]{6}|"
                                    "(DATE:)[0-9]{4}-[0-9]{2}-[0-9]{2}|(TIME:)[0-9]{2}:[0-9]{2}");
    std::map<std::string, std::string> files;
    // The binary .rd3, .cpss and .cpdt files are skipped. Every other file is read as raw bytes
    // and keyed by its path relative to `folder`.
    for (const auto& e : fs::recursive_directory_iterator(folder / "project")) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || ext == ".rd3" || ext == ".cpss" || ext == ".cpdt")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        files[fs::relative(e.path(), folder).string()] = std::regex_replace(text, counted, "$1$2$3$4#");
    }
    return files;
}

TEST(MainWindowMeasurement, FilesUnderAGermanLocaleAreTheCLocalesBytes)
{
    delva::test::TempDir dir("gui-locale");
    const auto inC = measureTextFiles(dir / "c");
    ASSERT_TRUE(inC.count("project/Field_000_A000.rad")) << inC.size();
    std::map<std::string, std::string> inGerman;
    {
        // The German locale applies only inside this block, to the second measurement.
        delva::test::GermanLocale de;
        ASSERT_TRUE(de.active()) << delva::test::GermanLocale::kMissing;
        inGerman = measureTextFiles(dir / "de");
    }
    // Both runs must write the same set of files, with identical bytes after masking.
    ASSERT_EQ(inGerman.size(), inC.size());
    for (const auto& [name, text] : inC) {
        ASSERT_TRUE(inGerman.count(name)) << name;
        EXPECT_EQ(inGerman.at(name), text) << name;
    }
    // The rows above compare something: the header carries decimals.
    EXPECT_TRUE(std::regex_search(inC.at("project/Field_000_A000.rad"),
                                  std::regex("\r\nTIME INTERVAL: 0\\.[0-9]{6}\r\n")));
}

} // namespace
