// The map's tiles under the Plan View in the main window: the plan view
// takes the map window's source, cache and download choice as they are
// when it opens, and keeps its "Map tiles" choice in the program's settings.
#include "SliceFixture.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "CMapView.h"
#include "GuiTestSupport.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "MapWiring.h"
#include "MemorySettingsStore.h"
#include "OperatorUi.h"
#include "PlanCanvas.h"
#include "PlanTileLayer.h"
#include "PlanViewWindow.h"
#include "PlanViewWiring.h"
#include "ProjectWiring.h"
#include "ViewWiring.h"

#include <QAction>
#include <QCheckBox>

#include <gtest/gtest.h>

using namespace slicetest;
using delva::test::TempDir;
using delva::test::writeFileBytes;
using guitest::runUntil;

TEST(PlanViewWiring, TilesComeFromTheMapWindowAsItIsNow)
{
    TempDir dir("plantileswire");
    const fs::path project = dir / "project";
    fs::create_directories(project);
    writeCentre(project);
    TestProfile a;
    a.name = "Geo_001";
    a.positions = Positions::Gps;
    writeProfile(project, a);
    writeFileBytes(project / "Geo.delva", "DELVA PROJECT HEADER VERSION: 1\nCOMMENTS:\nSWATHS:\nGeo_001: 1\n");

    SilentOperatorUi operatorUi;
    CDELVA_App app(operatorUi, std::make_unique<MemorySettingsStore>());
    app.setSettingsFolder(dir / "settings");
    ASSERT_TRUE(app.InitInstance());
    app.settings().currentDir = project.string();
    app.settings().defaultFileName = "Geo";
    LinkWiring link(app, true);
    ViewWiring view(app, link);
    MapWiring map(app);
    ProjectWiring projectWiring(app, link.doc());
    PlanViewWiring planView(app, link.doc(), projectWiring, view);
    planView.connectMap(map);
    CMainFrame frame(app);
    link.install(frame);
    view.install(frame);
    map.install(frame);
    projectWiring.install(frame);
    planView.install(frame);

    // Changed in the map window during the run, not yet stored.
    CMapView& mapView = *map.view();
    mapView.action(mapcmd::UseCyclemap)->trigger();
    ASSERT_TRUE(mapView.control().state().downloadTiles);
    mapView.action(mapcmd::AutoDownload)->trigger();
    ASSERT_FALSE(mapView.control().state().downloadTiles);

    frame.action(cmd::PlanView)->trigger();
    PlanViewWindow* w = planView.window();
    ASSERT_NE(w, nullptr);
    const PlanMapSource& src = w->tileLayer().source();
    ASSERT_NE(src.source, nullptr);
    EXPECT_EQ(src.source->provider, 1);
    EXPECT_FALSE(src.download);
    EXPECT_EQ(src.cacheFolder, mapView.control().fetcher().cacheFolder());
    EXPECT_EQ(src.server.base, mapView.control().fetcher().server().base);

    ASSERT_TRUE(runUntil([&] {
        w->refresh();
        return w->canvas()->snapshot().crs.kind == PlanCrs::Kind::Utm;
    }, 20000)) << w->canvas()->snapshot().message;
    EXPECT_TRUE(w->mapTilesBox()->isEnabled()) << w->mapTilesBox()->toolTip().toStdString();
    w->mapTilesBox()->setChecked(false);
    EXPECT_EQ(app.store().getInt("planview", "MapTiles", 1), 0);

    // The map downloads again: the next opening follows it.
    mapView.action(mapcmd::AutoDownload)->trigger();
    frame.action(cmd::PlanView)->trigger();
    EXPECT_TRUE(w->tileLayer().source().download);
    EXPECT_FALSE(w->mapTilesBox()->isChecked());
}
