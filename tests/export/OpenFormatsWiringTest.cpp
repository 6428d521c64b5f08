// The File menu's "Export SEG-Y…" and "Export Picks and Markers…" in the main
// window: enabled while a profile is open and nothing is measured, the file
// chosen in the save dialog written by the steps of `delva export`, the
// outcome and every failure in a message; and what the radargram's picks get
// from the program (feature codes, time, depth and place).
#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "ChannelOrderTable.h"
#include "ExportWiring.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PickFile.h"
#include "PickWiring.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTimer>

#include <segyio/segy.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using delva::test::readFileBytes;
using delva::test::TempDir;
using delva::test::writeFileBytes;

// 16 samples per trace.
constexpr int kSamples = 16;

// Site_002: four channels of 50 traces with a straight path east (0.2 m per
// trace), the channels 0.1 m apart across it, two markers.
void writeProfile(const fs::path& folder)
{
    CProfile templ(0, "", kSamples);
    templ.rd3Path = (folder / "Site_002.rd3").string();
    templ.channels = 4;
    templ.interval = 0.1;
    ChannelOrderTable order;
    order.setChannelCount(4);
    for (int i = 0; i < 4; ++i)
        order.rows[i] = {1, "T1R" + std::to_string(i + 1), 0.1f * i, 0.0f, 0};
    order.BuildChannelNames(4);
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);
    std::vector<std::int16_t> data(kSamples);
    CTrace t(kSamples);
    for (auto& p : set.profiles) {
        for (int k = 0; k < 50; ++k) {
            // Every sample of trace k in channel c is c*100 + k, so each trace can be identified
            // by its values.
            data.assign(kSamples, static_cast<std::int16_t>(p->channelIndex * 100 + k));
            t.assignSamples(data.data());
            ASSERT_EQ(p->StoreTrace(t), 0);
        }
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }
    ASSERT_EQ(set.positions.CreatePositionFile(set.profileFile("")), 0);
    // Fixes at traces 1, 8, 15, up to 50, each at 0.2(k-1) m east. Trace 15 is itself a fix at 2.8
    // m. No fix quality is set and no gps_local.csc is written, so the profile has no degrees.
    for (int k = 1; k <= 50; k += 7) {
        PositionRecord r;
        r.traceNumber = k;
        r.east = 0.2 * (k - 1);
        set.positions.AppendPosition(r);
    }
    ASSERT_EQ(set.OpenMarkerFile(), 0);
    set.AddMarker(2, 10);
    set.AddMarker(5, 40);
    set.CloseAll(false);
}

struct Shown {
    std::string text, caption;
    OperatorUi::Icon icon;
};
// Records every message shown. ask always answers no.
struct RecordingUi final : OperatorUi {
    std::vector<Shown> shown;
    void message(const std::string& text, const std::string& caption, Icon icon) override
    {
        shown.push_back({text, caption, icon});
    }
    bool ask(const std::string&, const std::string&) override { return false; }
};

// Answers the save dialog `name` with `file` and the file type `filter`
// from inside its own event loop.
void answerSaveDialog(const QString& name, const fs::path& file, const QString& filter = {})
{
    // trigger() blocks in the dialog's event loop, so a timer polls every 20 ms. It acts only on
    // the visible modal file dialog of that object name, then stops and deletes itself. The filter
    // is selected before the file so the file type chosen is the one given.
    auto* t = new QTimer;
    t->setInterval(20);
    QObject::connect(t, &QTimer::timeout, [t, name, file, filter] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != name || !d->isVisible())
            return;
        t->stop();
        t->deleteLater();
        if (!filter.isEmpty())
            d->selectNameFilter(filter);
        d->selectFile(QString::fromStdString(file.string()));
        static_cast<QDialog*>(d)->accept(); // the file dialog's own accept checks the name, as OK does
    });
    t->start();
}

class FileMenuExports : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(project);
        fs::create_directories(settings);
        // Feature codes with CR LF line ends, where '#' lines are skipped. Picks later list
        // Manhole, Pipe and Fence in file order.
        writeFileBytes(settings / "FCODES.TXT", "# points\r\n1 Manhole\r\n2 Pipe\r\n# Lines\r\n10 Fence\r\n");
        writeProfile(project);
        app = std::make_unique<CDELVA_App>(ui, std::make_unique<MemorySettingsStore>());
        app->setSettingsFolder(settings);
        ASSERT_TRUE(app->InitInstance());
        app->settings().currentDir = project.string();
        // Built in dependency order: each later object takes a reference to the earlier ones, and
        // TearDown destroys them in reverse.
        link = std::make_unique<LinkWiring>(*app, true);
        exportWiring = std::make_unique<ExportWiring>(*app, *link);
        frame = std::make_unique<CMainFrame>(*app);
        link->install(*frame);
        exportWiring->install(*frame);
        // updateCommandStates asks this query whether a profile is open.
        frame->setProfileOpenQuery([this] { return doc().profiles().isOpen; });
        ui.shown.clear(); // the start-up's own notes (default files of a bare build tree)
    }
    void TearDown() override
    {
        frame.reset();
        exportWiring.reset();
        link.reset();
        app.reset();
    }
    CDELVA_Doc& doc() { return link->doc(); }
    void openProfile() { ASSERT_EQ(doc().profiles().OpenExisting((project / "Site_002_A000.rd3").string()), 0); }
    void writePicks()
    {
        PickFile f;
        Pick a;
        a.trace = 15;
        a.sample = 4;
        a.channel = 1;
        a.code = "Pipe";
        a.note = "steel";
        Pick b = a;
        b.trace = 30;
        b.channel = 3;
        b.code = "Manhole";
        b.note = "";
        f.picks = {a, b};
        // Two picks on traces 15 and 30, channels 1 and 3, saved where PickFile::pathOf puts the
        // profile's picks.
        ASSERT_TRUE(f.write(PickFile::pathOf((project / "Site_002").string())));
    }

    // Declared before project and settings, which are built from it, so it must be initialised
    // first.
    TempDir dir;
    fs::path project = dir / "project";
    fs::path settings = dir / "settings";
    RecordingUi ui;
    std::unique_ptr<CDELVA_App> app;
    std::unique_ptr<LinkWiring> link;
    std::unique_ptr<ExportWiring> exportWiring;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FileMenuExports, EnabledWhileAProfileIsOpenAndNothingIsMeasured)
{
    for (int id : {int(cmd::ExportSegy), int(cmd::ExportPoints)}) {
        QAction* a = frame->action(id);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(frame->fileMenu()->actions().contains(a)) << id;
    }
    EXPECT_EQ(frame->action(cmd::ExportSegy)->text(), QStringLiteral("Export SEG-Y…"));
    EXPECT_EQ(frame->action(cmd::ExportPoints)->text(), QStringLiteral("Export Picks and Markers…"));
    // Refreshes the command states before reading them, as the menu would on opening.
    const auto enabled = [this] {
        frame->updateCommandStates();
        return std::make_pair(frame->action(cmd::ExportSegy)->isEnabled(), frame->action(cmd::ExportPoints)->isEnabled());
    };
    EXPECT_EQ(enabled(), std::make_pair(false, false)); // no profile
    openProfile();
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    // A running measurement disables both exports even with a profile open.
    app->state().measuring = true;
    EXPECT_EQ(enabled(), std::make_pair(false, false));
    app->state().measuring = false;
    EXPECT_EQ(enabled(), std::make_pair(true, true));
}

TEST_F(FileMenuExports, SegyOfTheOpenProfileReadsBackThroughSegyio)
{
    openProfile();
    frame->updateCommandStates();
    const fs::path out = dir / "out" / "Site_002.sgy";
    fs::create_directories(out.parent_path());
    answerSaveDialog(QStringLiteral("ExportSegyDlg"), out);
    frame->action(cmd::ExportSegy)->trigger();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].icon, OperatorUi::Icon::Information) << ui.shown[0].text;
    EXPECT_NE(ui.shown[0].text.find(out.string()), std::string::npos) << ui.shown[0].text;
    EXPECT_NE(ui.shown[0].text.find("4 channels of 50 traces"), std::string::npos) << ui.shown[0].text;

    segy_file* fp = segy_open(out.string().c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char bin[SEGY_BINARY_HEADER_SIZE];
    ASSERT_EQ(segy_binheader(fp, bin), SEGY_OK);
    EXPECT_EQ(segy_samples(bin), kSamples);
    const long trace0 = segy_trace0(bin);
    const int bsize = segy_trsize(segy_format(bin), kSamples);
    int traces = 0;
    ASSERT_EQ(segy_traces(fp, &traces, trace0, bsize), SEGY_OK);
    // 4 channels of 50 traces.
    EXPECT_EQ(traces, 200);
    segy_close(fp);

    // A channel file gone since the profile was opened: the operator learns
    // which, before any file is asked for.
    ui.shown.clear();
    // The channel file disappears while the profile stays open.
    fs::remove(project / "Site_002_A003.rd3");
    bool asked = false;
    QTimer refuse;
    refuse.setInterval(20);
    // Rejects any file dialog that appears and records that one was shown; the check below
    // requires that none was.
    QObject::connect(&refuse, &QTimer::timeout, [&asked] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            asked = true;
            static_cast<QDialog*>(d)->reject();
        }
    });
    refuse.start();
    frame->action(cmd::ExportSegy)->trigger();
    refuse.stop();
    EXPECT_FALSE(asked);
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].icon, OperatorUi::Icon::Error);
    EXPECT_NE(ui.shown[0].text.find("Site_002_A003.rd3"), std::string::npos) << ui.shown[0].text;
}

TEST_F(FileMenuExports, PicksAndMarkersInTheFileTypeChosen)
{
    writePicks();
    openProfile();
    frame->updateCommandStates();

    const fs::path csv = dir / "Site_002.csv";
    answerSaveDialog(QStringLiteral("ExportPointsDlg"), csv, QStringLiteral("CSV (*.csv)"));
    frame->action(cmd::ExportPoints)->trigger();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].icon, OperatorUi::Icon::Information) << ui.shown[0].text;
    EXPECT_NE(ui.shown[0].text.find("4 picks and markers"), std::string::npos) << ui.shown[0].text;
    const std::string text = readFileBytes(csv);
    // Two picks placed on the path (local metres), two markers.
    EXPECT_NE(text.find(",Pipe,steel"), std::string::npos) << text;
    EXPECT_NE(text.find(",Manhole,"), std::string::npos) << text;
    std::size_t markers = 0;
    // Each search restarts one byte past the last hit.
    for (std::size_t at = text.find(",marker,"); at != std::string::npos; at = text.find(",marker,", at + 1))
        ++markers;
    EXPECT_EQ(markers, 2u) << text;
    // Trace 15 is the fix at 2.8 m east, the pick's easting column in local metres.
    EXPECT_NE(text.find(",2.8,"), std::string::npos) << "trace 15 lies 2.8 m east\n" << text;

    // GeoJSON: a profile without geographic positions gives no point, and says so.
    ui.shown.clear();
    const fs::path geojson = dir / "Site_002.geojson";
    answerSaveDialog(QStringLiteral("ExportPointsDlg"), geojson, QStringLiteral("GeoJSON (*.geojson)"));
    frame->action(cmd::ExportPoints)->trigger();
    ASSERT_EQ(ui.shown.size(), 1u);
    // No point has degrees, yet a valid, empty FeatureCollection is still written.
    EXPECT_NE(ui.shown[0].text.find("4 of 4 points have no geographic coordinates"), std::string::npos)
        << ui.shown[0].text;
    QJsonParseError err;
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(readFileBytes(geojson)), &err);
    ASSERT_EQ(err.error, QJsonParseError::NoError) << readFileBytes(geojson);
    EXPECT_EQ(json.object().value(QStringLiteral("type")).toString(), QStringLiteral("FeatureCollection"));
    EXPECT_TRUE(json.object().value(QStringLiteral("features")).toArray().isEmpty());

    // A damaged picks file is reported and nothing is written.
    ui.shown.clear();
    // A header naming only two columns makes the picks file unreadable.
    writeFileBytes(PickFile::pathOf((project / "Site_002").string()), "trace,sample\n1,2\n");
    const fs::path kml = dir / "Site_002.kml";
    answerSaveDialog(QStringLiteral("ExportPointsDlg"), kml, QStringLiteral("KML (*.kml)"));
    frame->action(cmd::ExportPoints)->trigger();
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].icon, OperatorUi::Icon::Error);
    EXPECT_NE(ui.shown[0].text.find("picks.csv"), std::string::npos) << ui.shown[0].text;
    // The failure is reported before the chosen file is created.
    EXPECT_FALSE(fs::exists(kml));
}

TEST_F(FileMenuExports, PickSourcesGiveCodesTimeDepthAndPlace)
{
    openProfile();
    CDELVA_View::Sources src;
    AddPickSources(src, *app, doc());
    ASSERT_TRUE(src.featureCodes && src.placePick && src.pickError);
    // Codes come in file order; comment lines are skipped.
    EXPECT_EQ(src.featureCodes(), (std::vector<std::string>{"Manhole", "Pipe", "Fence"}));

    Pick p;
    p.trace = 15;
    p.sample = 4;
    p.channel = 1;
    src.placePick(p);
    const CProfile& ch = *doc().profiles().profiles[1];
    // Time is the sample times frequency steps times calibration, scaled by 1000. Depth halves the
    // time times velocity because the wave travels down and back.
    EXPECT_DOUBLE_EQ(p.timeNs, 4 * ch.frequencySteps * ch.systemCalibration * 1000.0);
    EXPECT_DOUBLE_EQ(p.depthM, p.timeNs * app->settings().velocity / 1000.0 / 2.0);
    ASSERT_TRUE(p.easting && p.northing);
    EXPECT_NEAR(*p.easting, 2.8, 1e-6); // trace 15 of a path 0.2 m per trace east
    // The sign depends on which side counts as right, so only the 0.1 m distance is checked.
    EXPECT_NEAR(std::abs(*p.northing), 0.1, 1e-6); // channel 1 lies 0.1 m across it
    // No degrees: the profile has no geographic positions.
    EXPECT_FALSE(p.latitude);

    src.pickError("cannot write");
    ASSERT_EQ(ui.shown.size(), 1u);
    // The text reaches the operator unchanged.
    EXPECT_EQ(ui.shown[0].text, "cannot write");
}

} // namespace
