// The project's picks on the map: every profile's picks file with geographic
// coordinates becomes a symbol at its place when the map is shown, a damaged
// file leaves the others, and the symbols move with the view.
#include "CDELVA_App.h"
#include "CMainFrame.h"
#include "CMapView.h"
#include "MapPickOverlay.h"
#include "MapWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PickFile.h"
#include "TempDir.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

Pick placed(int trace, double lat, double lon, const std::string& code)
{
    Pick p;
    p.trace = trace;
    p.code = code;
    p.latitude = lat;
    p.longitude = lon;
    p.easting = 1;
    p.northing = 2;
    return p;
}

} // namespace

TEST(MapPicks, ShownWhereTheyLieAndMovingWithTheView)
{
    delva::test::TempDir dir{"mappicks"};
    SilentOperatorUi ui;
    auto* store = new MemorySettingsStore;
    CDELVA_App app{ui, std::unique_ptr<SettingsStore>(store)};
    app.setSettingsFolder(dir / "settings");
    ASSERT_TRUE(app.InitInstance());
    const fs::path project = dir / "project";
    fs::create_directories(project);
    app.settings().currentDir = project.string();
    store->setInt("General", "DownloadTiles", 0);
    std::ofstream(project / "Site.delva") << "";
    std::ofstream(project / "Site_000.cor", std::ios::binary)
        << "1\t2026-05-01\t10:00:00\t48.11\tN\t11.51\tE\t500.00\tM\t4\r\n"
        << "2\t2026-05-01\t10:00:01\t48.12\tN\t11.52\tE\t500.00\tM\t4\r\n";

    PickFile a;
    a.picks = {placed(3, 48.115, 11.515, "Pipe"), placed(9, 48.118, 11.512, "Void")};
    Pick local = placed(12, 0, 0, "Cable");
    local.latitude.reset();
    local.longitude.reset(); // no geographic coordinates: not on the map
    a.picks.push_back(local);
    ASSERT_TRUE(a.write(PickFile::pathOf((project / "Site_000").string())));
    PickFile b;
    b.picks = {placed(1, 48.119, 11.518, "Manhole")};
    ASSERT_TRUE(b.write(PickFile::pathOf((project / "Site_001").string())));
    PickFile other; // another project's
    other.picks = {placed(1, 48.11, 11.51, "Other")};
    ASSERT_TRUE(other.write(PickFile::pathOf((project / "Elsewhere_000").string())));
    delva::test::writeFileBytes(project / "Site_002.picks.csv", "not,a\npicks file\n");

    app.positioning().gpsOnOff = 1;
    MapWiring wiring(app);
    CMainFrame frame(app);
    wiring.install(frame);
    frame.resize(900, 700);
    frame.show();
    frame.updateCommandStates();
    frame.action(cmd::SwapMap)->trigger();
    ASSERT_TRUE(wiring.mapShown());
    CMapControl& m = wiring.view()->control();
    MapPickOverlay& overlay = MapPickOverlay::of(m);
    ASSERT_EQ(overlay.picks().size(), 3u);
    EXPECT_EQ(overlay.picks()[0].code, "Pipe");
    EXPECT_EQ(overlay.picks()[1].code, "Void");
    EXPECT_EQ(overlay.picks()[2].code, "Manhole");
    EXPECT_EQ(overlay.picks()[2].profile, "Site_001");

    const auto yellowAt = [&](const GeoPoint& p) {
        const QImage shot = m.grab().toImage();
        const QPoint at = m.toScreen(p).toPoint();
        return shot.pixelColor(at + QPoint(2, 0)) == QColor(255, 230, 0);
    };
    const GeoPoint pipe{48.115, 11.515};
    EXPECT_TRUE(yellowAt(pipe));
    // Panned: the symbol follows its place.
    m.setCentre(GeoPoint{48.116, 11.516});
    QApplication::processEvents();
    EXPECT_TRUE(yellowAt(pipe));
    EXPECT_TRUE(yellowAt(GeoPoint{48.119, 11.518}));

    // A pick added elsewhere (the radargram, the plan view, `delva pick`)
    // shows once the map is told the picks changed; a deleted one goes.
    b.picks.push_back(placed(4, 48.1185, 11.5165, "Cable"));
    ASSERT_TRUE(b.write(PickFile::pathOf((project / "Site_001").string())));
    a.picks.erase(a.picks.begin());
    ASSERT_TRUE(a.write(PickFile::pathOf((project / "Site_000").string())));
    wiring.refreshPicks();
    ASSERT_EQ(overlay.picks().size(), 3u);
    EXPECT_EQ(overlay.picks()[0].code, "Void");
    EXPECT_EQ(overlay.picks()[2].code, "Cable");
    EXPECT_TRUE(yellowAt(GeoPoint{48.1185, 11.5165}));
}
