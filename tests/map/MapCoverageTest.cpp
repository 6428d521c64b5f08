// The coverage drawn on the map: swaths of a project's GPS profiles, the
// darker overlap, the gap's warning outline, the fix-quality track and the
// box with the areas; the screenshot is kept.
#include "ArrayGeometry.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "Geodesy.h"
#include "GuiTestSupport.h"
#include "LocalCentreFile.h"
#include "MapTestUtil.h"
#include "ProfilePositions.h"
#include "ProjectCoverage.h"

#include <QGuiApplication>
#include <QLabel>

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using maptest::runUntil;

namespace {

// A wide array, so the swaths show at the map's closest zoom: 17 channels
// 0.375 m apart, 6 m between the outermost midpoints.
ArrayGeometry wideArray()
{
    ChannelOrderTable order;
    order.setChannelCount(17);
    for (int i = 0; i < 17; ++i)
        order.rows[std::size_t(i)].xShift = float(-3.0 + i * 0.375);
    return ArrayGeometry(CSequenceTables(), order, ArrayGeometrySettings{});
}

// A line northwards `east` m east of the centre, 120 m long; traces from
// `floatFrom` to `floatTo` carry float fixes, the rest fixed RTK.
void writeLine(const fs::path& folder, const std::string& name, double east, int floatFrom = 0, int floatTo = -1)
{
    ProfilePositions p;
    ASSERT_EQ(p.CreatePositionFile((folder / name).string()), 0);
    for (int t = 1; t <= 241; ++t) {
        PositionRecord r;
        r.traceNumber = t;
        r.north = (t - 1) * 0.5;
        r.east = east;
        r.fixQuality = t >= floatFrom && t <= floatTo ? 5 : 4;
        p.AppendPosition(r);
    }
    p.ClosePositionFiles();
}

double lightness(const QColor& c) { return c.lightnessF(); }

} // namespace

TEST(MapCoverage, SwathsOverlapGapAndFixTrackOnTheMap)
{
    delva::test::TempDir dir("mapcov");
    const LocalCentre centre{59.91, 10.75, 20.0};
    ASSERT_EQ(localcentre::Create((dir / localcentre::kFileName).string(), centre),
              localcentre::CreateResult::Written);
    // 6 m swaths: the first two overlap by 2 m, the third leaves a 3 m gap.
    writeLine(dir.path(), "Field_000", 0.0);
    writeLine(dir.path(), "Field_001", 4.0, 100, 140);
    writeLine(dir.path(), "Field_002", 13.0);

    ProjectCoverage pc;
    MapCoverage cov = pc.update(dir.path(), "Field", wideArray(), "Field_002");
    ASSERT_EQ(cov.swaths.size(), 3u);
    ASSERT_EQ(cov.gapCount, 1);
    EXPECT_NEAR(cov.widestGap, 3.0, 0.05);
    EXPECT_NEAR(cov.overlapArea, 2.0 * 120, 6);

    LocalTileServer server;
    ASSERT_TRUE(server.ok());
    server.fallback = {200, LocalTileServer::png(QColor(242, 239, 233)), 0, false};
    MemorySettingsStore store;
    store.setString("General", "TileServer0", server.baseUrl().toStdString());
    CMapView v(&store, dir / "OSMCtrlApp");
    v.resize(800, 600);
    CMapControl& m = v.control();
    m.setFollowGps(false);
    m.setCoverage(cov);
    v.show();
    ASSERT_TRUE(m.zoomToTracks());
    ASSERT_TRUE(runUntil([&] { return m.lastPaint().exact > 0 && m.lastPaint().missing == 0; }, 15000, &m));

    const QImage shot = v.grab().toImage();
    const QPoint offset = m.mapTo(&v, QPoint(0, 0));
    const auto at = [&](double east, double north) {
        const geo::Degrees d = geo::FromLocalOffsets(centre.latitude, centre.longitude, north, east);
        return shot.pixelColor(m.toScreen({d.lat, d.lon}).toPoint() + offset);
    };
    const QColor paper = at(30, 60);
    const QColor single = at(-2.0, 30);  // first swath only, off its track
    const QColor overlap = at(2.0, 30);  // first and second
    EXPECT_GT(single.blue(), single.red()) << single.name().toStdString();
    EXPECT_LT(lightness(single), lightness(paper));
    EXPECT_LT(lightness(overlap), lightness(single) - 0.03)
        << overlap.name().toStdString() << " " << single.name().toStdString();
    // The float stretch of the second track, and fixed RTK elsewhere on it.
    const QColor floatTrack = at(4.0, 55); // away from the cross-hairs in the middle
    EXPECT_GT(floatTrack.red(), 200);
    EXPECT_GT(floatTrack.green(), 150);
    EXPECT_LT(floatTrack.blue(), 80);
    const QColor fixedTrack = at(4.0, 20);
    EXPECT_GT(fixedTrack.green(), 120);
    EXPECT_LT(fixedTrack.red(), 80);
    // The gap's outline in the warning colour, somewhere along its middle.
    int warned = 0;
    for (double east = 6.5; east <= 9.5; east += 0.05) {
        const QColor c = at(east, 30);
        warned += c.red() > 180 && c.green() < 120 && c.blue() < 100 ? 1 : 0;
    }
    EXPECT_GT(warned, 0);

    // The areas in the pane.
    auto* info = m.findChild<QLabel*>(QStringLiteral("CoverageInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isVisible());
    const QString text = m.coverageText();
    EXPECT_TRUE(text.contains(QStringLiteral("Gaps"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" in 1 (widest "))) << text.toStdString();
    EXPECT_TRUE(info->text().contains(QStringLiteral("float")));

    fs::create_directories(guitest::artefactFolder());
    const std::string name = QGuiApplication::platformName() == QLatin1String("offscreen")
                                 ? "map-coverage.png"
                                 : "map-coverage-" + QGuiApplication::platformName().toStdString() + ".png";
    EXPECT_TRUE(shot.save(QString::fromStdString((guitest::artefactFolder() / name).string())));

    // No coverage: the box goes.
    m.setCoverage({});
    EXPECT_FALSE(info->isVisible());
}
