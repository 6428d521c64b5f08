// The plan view's slice from stored profiles: every channel's traces land where
// the geometry puts them, the buried reflector shows in its cell and window
// only, channels are aligned and balanced, and the exports read back through
// GDAL and libzip with their coordinate system, cell, nodata and values.
#include "ArrayGeometry.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "Geodesy.h"
#include "MemorySettingsStore.h"
#include "PlanGeoref.h"
#include "ProfileGeoref.h"
#include "ProfileSlicer.h"
#include "SliceExport.h"
#include "SliceFixture.h"
#include "SurveySlice.h"

#include <gdal.h>
#include <ogr_srs_api.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace slicetest;
using delva::test::readFileBytes;
using delva::test::TempDir;

ArrayGeometry geometryOf(int channels, ArrayGeometrySettings s = {}, float forward = 0.0f)
{
    CSequenceTables tables;
    ChannelOrderTable order;
    order.setChannelCount(channels);
    for (int c = 0; c < channels; ++c)
        order.rows[std::size_t(c)] = {1, "T1R1", float(channelRight(c, channels)), forward, 1};
    return ArrayGeometry(tables, order, s, channels);
}

SurveySliceResult slice(const fs::path& dir, const std::string& name, double from, double to, double cell = 0.05)
{
    SliceSettings settings;
    settings.cell = cell;
    std::vector<std::string> files;
    std::string error;
    EXPECT_TRUE(SliceProfilesOf((dir / name).string(), files, error)) << error;
    return SliceSurvey(files, {from, to, SliceMeasure::MeanAbsolute}, settings, ArrayGeometrySettings {});
}

SliceRaster rasterOf(const SurveySliceResult& r)
{
    SliceRaster raster;
    std::string error;
    EXPECT_TRUE(r.mosaic && r.mosaic->raster(raster, 1'000'000, error)) << error;
    return raster;
}

float valueAt(const SliceRaster& r, double east, double north)
{
    int col = 0, row = 0;
    if (!r.cellOf(east, north, col, row))
        return std::nanf("");
    return r.at(col, row);
}

// The point of channel c at trace t of a test profile's line.
PlanPoint expectedLocal(const TestProfile& s, int c, int t, double antennaForward = 0, double antennaRight = 0)
{
    const double h = s.headingDeg * M_PI / 180.0;
    const double along = (t - 1) * kTraceStep - antennaForward;
    const double right = channelRight(c, s.channels) - antennaRight;
    return {s.startEast + along * std::sin(h) + right * std::cos(h),
            s.startNorth + along * std::cos(h) - right * std::sin(h)};
}

} // namespace

// A line at 30 degrees with the antenna ahead of and beside the reference
// point: every channel of every trace lies where the geometry says, within a
// centimetre, for total-station, GPS (in UTM) and wheel-only positions.
TEST(PlanGeoref, ChannelsLieOnTheirLinesForEverySource)
{
    ArrayGeometrySettings gs;
    gs.antennaForward = 0.4;
    gs.antennaRight = -0.2;
    TestProfile s;
    s.headingDeg = 30.0;
    s.channels = 4;
    s.traces = 200;
    for (const Positions kind : {Positions::TotalStation, Positions::Gps, Positions::Wheel}) {
        SCOPED_TRACE(int(kind));
        std::vector<PositionRecord> fixes;
        const double h = s.headingDeg * M_PI / 180.0;
        for (int t = 1; t <= s.traces; t += 7) {
            PositionRecord r;
            r.traceNumber = t;
            r.east = s.startEast + (t - 1) * kTraceStep * std::sin(h);
            r.north = s.startNorth + (t - 1) * kTraceStep * std::cos(h);
            r.fixQuality = kind == Positions::Gps ? 4 : 10;
            fixes.push_back(r);
        }
        LocalCentre centre;
        if (kind == Positions::Gps)
            centre = {kLat0, kLon0, 100.0};
        if (kind == Positions::Wheel)
            fixes.clear();
        WheelLine wheel;
        wheel.startEast = s.startEast + 0.0;
        wheel.startNorth = s.startNorth;
        wheel.headingDeg = s.headingDeg;
        const bool distance = kind == Positions::Wheel;
        const PlanCrs crs = PlanGeoref::crsFor(PlanGeoref::sourceOf(fixes, distance), centre);
        ASSERT_EQ(crs.kind, kind == Positions::Gps ? PlanCrs::Kind::Utm : PlanCrs::Kind::Local);
        const PlanGeoref g(fixes, centre, geometryOf(s.channels, gs), crs, distance, kTraceStep, wheel);
        ASSERT_TRUE(g.valid()) << g.error();

        // The wheel line is the reference point's; GPS and TS track the antenna.
        const double af = kind == Positions::Wheel ? 0.0 : gs.antennaForward;
        const double ar = kind == Positions::Wheel ? 0.0 : gs.antennaRight;
        // The far end keeps a metre of track behind it for the heading.
        for (int t : {60, 101, 150})
            for (int c = 0; c < s.channels; ++c) {
                PlanPoint want = expectedLocal(s, c, t, af, ar);
                if (kind == Positions::Gps) {
                    PositionRecord any;
                    any.traceNumber = 1;
                    any.fixQuality = 4;
                    const auto ll = ProfileGeoref({any}, {}, centre, 0).latLon({want.east, want.north});
                    ASSERT_TRUE(ll);
                    const geo::Utm u = geo::ToUtm(ll->first, ll->second);
                    want = {u.easting, u.northing};
                }
                const PlanPoint got = g.channel(c, t);
                EXPECT_NEAR(got.east, want.east, 0.01) << "channel " << c << " trace " << t;
                EXPECT_NEAR(got.north, want.north, 0.01) << "channel " << c << " trace " << t;
            }
    }
}

// A profile without GPS or total-station positions that was triggered by time
// has no place; its reason is given, and a survey of such profiles is refused.
TEST(SurveySlice, ProfileWithoutPositionsIsRefusedWithItsReason)
{
    TempDir dir("slice");
    TestProfile s;
    s.positions = Positions::None;
    writeProfile(dir.path(), s);
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no positions"), std::string::npos) << r.error;
}

// The receiver went away at trace 60: the traces after its last fix are
// left out of the slice, and the operator is told how many.
TEST(SurveySlice, TracesAfterTheLastFixAreLeftOutWithANote)
{
    TempDir dir("slice");
    TestProfile s;
    s.positionsUntil = 60; // fixes on traces 1, 10, ... 55
    writeProfile(dir.path(), s);
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.traceValues, 55LL * s.channels);
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_EQ(r.notes[0], "P_001: 45 traces without a position left out (after its last fix)");
}

// The reflector under channel 2 at traces 41-50 lights exactly its stretch of
// the mosaic in its window; the window above it is quiet there.
TEST(SurveySlice, ReflectorShowsInItsCellAndWindowOnly)
{
    TempDir dir("slice");
    TestProfile s;
    writeProfile(dir.path(), s);
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.crs.kind, PlanCrs::Kind::Local);
    EXPECT_EQ(r.traceValues, 4 * 100);
    const SliceRaster raster = rasterOf(r);

    const PlanPoint hit = expectedLocal(s, 2, 45);
    const float anomaly = valueAt(raster, hit.east, hit.north);
    const PlanPoint besideP = expectedLocal(s, 1, 45);
    const PlanPoint laterP = expectedLocal(s, 2, 80);
    const float beside = valueAt(raster, besideP.east, besideP.north);
    const float later = valueAt(raster, laterP.east, laterP.north);
    ASSERT_TRUE(std::isfinite(anomaly) && std::isfinite(beside) && std::isfinite(later));
    EXPECT_GT(anomaly, 10 * beside);
    EXPECT_GT(anomaly, 10 * later);
    // The strongest cell of the whole slice is on the reflector.
    int best = 0;
    for (std::size_t i = 1; i < raster.values.size(); ++i)
        if (std::isfinite(raster.values[i]) && !(raster.values[i] <= raster.values[std::size_t(best)]))
            best = int(i);
    const double bestEast = raster.originEast + (best % raster.width + 0.5) * raster.cell;
    const double bestNorth = raster.originNorth - (best / raster.width + 0.5) * raster.cell;
    EXPECT_NEAR(bestEast, hit.east, 0.05);
    EXPECT_NEAR(bestNorth, hit.north, 0.1);

    // Cells beyond the reach of any channel stay empty.
    EXPECT_TRUE(std::isnan(valueAt(raster, hit.east + 0.3, hit.north)));
    EXPECT_TRUE(std::isnan(valueAt(raster, hit.east + 0.2, hit.north)));

    const SurveySliceResult above = slice(dir.path(), "P_001", 10, 20);
    ASSERT_TRUE(above.ok) << above.error;
    const SliceRaster a = rasterOf(above);
    EXPECT_LT(valueAt(a, hit.east, hit.north), 2 * valueAt(a, besideP.east, besideP.north));
}

// A channel whose direct wave comes 8 ns late, and one recorded twice as
// loud, still show the reflector in the same window and the same background
// as their neighbours: time zero and gain are per channel.
TEST(SurveySlice, ChannelsAreAlignedAndBalanced)
{
    TempDir dir("slice");
    TestProfile s;
    s.anomalyChannel = 3;
    s.delay = {0, 0, 0, 16};
    s.gains = {1.0, 2.0, 1.0, 1.0};
    writeProfile(dir.path(), s);
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(r.ok) << r.error;
    const SliceRaster raster = rasterOf(r);
    const PlanPoint hit = expectedLocal(s, 3, 45);
    const PlanPoint quiet = expectedLocal(s, 3, 80);
    EXPECT_GT(valueAt(raster, hit.east, hit.north), 10 * valueAt(raster, quiet.east, quiet.north));

    const PlanPoint loud = expectedLocal(s, 1, 80);
    const PlanPoint normal = expectedLocal(s, 0, 80);
    const float l = valueAt(raster, loud.east, loud.north), n = valueAt(raster, normal.east, normal.north);
    EXPECT_NEAR(l / n, 1.0, 0.3) << l << " vs " << n;
}

// Bad requests get reasons, never a crash: a window past the traces, an
// empty window, a cell of 0, a grid beyond the limit.
TEST(SurveySlice, BadRequestsAreRefusedWithReasons)
{
    TempDir dir("slice");
    writeProfile(dir.path(), TestProfile {});
    struct Case {
        double from, to, cell;
        const char* says;
    };
    for (const Case& c : {Case {500, 600, 0.05, "outside the traces"}, Case {35, 29, 0.05, "end after"},
                          Case {29, 35, 0.0, "cell size"}}) {
        SCOPED_TRACE(c.says);
        const SurveySliceResult r = slice(dir.path(), "P_001", c.from, c.to, c.cell);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
    }
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35, 0.001);
    ASSERT_TRUE(r.ok) << r.error;
    SliceRaster raster;
    std::string error;
    EXPECT_FALSE(r.mosaic->raster(raster, 100'000, error));
    EXPECT_NE(error.find("more than the limit"), std::string::npos) << error;
}

// The same traces given live in small pieces, positions arriving after their
// traces, give the mosaic of the stored profile.
TEST(ProfileSlicer, GrowingProfileGivesTheStoredMosaic)
{
    TempDir dir("slice");
    TestProfile s;
    writeProfile(dir.path(), s);
    const SurveySliceResult stored = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(stored.ok) << stored.error;
    const SliceRaster want = rasterOf(stored);

    std::vector<PositionRecord> fixes;
    for (int t : {1, 100}) {
        PositionRecord r;
        r.traceNumber = t;
        r.east = s.startEast;
        r.north = s.startNorth + (t - 1) * kTraceStep;
        r.fixQuality = 10;
        fixes.push_back(r);
    }
    PlanCrs crs;
    crs.kind = PlanCrs::Kind::Local;
    ProfileSlicer live(PlanGeoref({fixes[0]}, {}, geometryOf(4), crs, false, 0, {}), 4, kSamples, kSampleNs,
                       {29, 35, SliceMeasure::MeanAbsolute});
    SliceMosaic mosaic(0.05, std::hypot(kSpacing / 2, kTraceStep / 2));
    for (int t = 1; t <= s.traces; t += 7) {
        for (int c = 0; c < 4; ++c)
            for (int k = t; k < std::min(t + 7, s.traces + 1); ++k)
                live.addTraces(c, k, traceOf(s, c, k).data(), 1);
        live.flush(mosaic, false);
    }
    EXPECT_TRUE(mosaic.empty()); // trace 100's position has not come yet
    live.addPositions({fixes[1]});
    live.flush(mosaic, true);
    SliceRaster got;
    std::string error;
    ASSERT_TRUE(mosaic.raster(got, 1'000'000, error)) << error;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (std::size_t i = 0; i < got.values.size(); ++i) {
        if (std::isnan(want.values[i]))
            EXPECT_TRUE(std::isnan(got.values[i]));
        else
            EXPECT_NEAR(got.values[i], want.values[i], 1e-3f * std::abs(want.values[i]) + 1e-3f);
    }
}

// While measuring, the first cells show after a few dozen traces, not after
// the few hundred a stored profile calibrates on, and they agree with the
// stored slice.
TEST(ProfileSlicer, ProfileBeingMeasuredShowsAfterItsFirstTraces)
{
    TempDir dir("slice");
    TestProfile s;
    s.traces = 300;
    writeProfile(dir.path(), s);
    const SurveySliceResult stored = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(stored.ok) << stored.error;
    const SliceRaster want = rasterOf(stored);

    PositionRecord start, end;
    start.traceNumber = 1;
    start.east = end.east = s.startEast;
    start.north = s.startNorth;
    end.traceNumber = s.traces;
    end.north = s.startNorth + (s.traces - 1) * kTraceStep;
    start.fixQuality = end.fixQuality = 10;
    PlanCrs crs;
    crs.kind = PlanCrs::Kind::Local;
    const SliceWindow window{29, 35, SliceMeasure::MeanAbsolute};
    const ProfileSlicer::Calibration calibrations[] = {ProfileSlicer::kLiveCalibration, {}};
    for (const ProfileSlicer::Calibration& cal : calibrations) {
        SCOPED_TRACE(cal.gainTraces);
        ProfileSlicer live(PlanGeoref({start, end}, {}, geometryOf(4), crs, false, 0, {}), 4, kSamples, kSampleNs,
                           window, cal);
        SliceMosaic mosaic(0.05, std::hypot(kSpacing / 2, kTraceStep / 2));
        int shownAfter = 0;
        for (int t = 1; t <= s.traces && shownAfter == 0; ++t) {
            for (int c = 0; c < 4; ++c)
                live.addTraces(c, t, traceOf(s, c, t).data(), 1);
            if (live.flush(mosaic, false) > 0)
                shownAfter = t;
        }
        EXPECT_EQ(shownAfter, std::max(cal.timeZeroTraces, cal.gainTraces));
        for (int t = shownAfter + 1; t <= s.traces; ++t)
            for (int c = 0; c < 4; ++c)
                live.addTraces(c, t, traceOf(s, c, t).data(), 1);
        live.flush(mosaic, true);
        SliceRaster got;
        std::string error;
        ASSERT_TRUE(mosaic.raster(got, 1'000'000, error)) << error;
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        for (std::size_t i = 0; i < got.values.size(); ++i)
            if (!std::isnan(want.values[i])) {
                EXPECT_NEAR(got.values[i], want.values[i], 0.05f * std::abs(want.values[i]) + 1e-3f) << i;
            }
    }
}

// The outline of a swath lies over its channels' cells, also when the
// channels sit ahead of the reference point the positions give.
TEST(SurveySlice, SwathOutlineFollowsTheChannels)
{
    for (const double heading : {0.0, 90.0, 225.0}) {
        SCOPED_TRACE(heading);
        const double h = heading * M_PI / 180.0;
        std::vector<PositionRecord> fixes;
        for (int t : {1, 200}) {
            PositionRecord r;
            r.traceNumber = t;
            r.east = 100.0 + (t - 1) * kTraceStep * std::sin(h);
            r.north = 200.0 + (t - 1) * kTraceStep * std::cos(h);
            r.fixQuality = 10;
            fixes.push_back(r);
        }
        PlanCrs crs;
        crs.kind = PlanCrs::Kind::Local;
        const PlanGeoref g(fixes, {}, geometryOf(4, {}, 0.25f), crs, false, 0, {});
        ASSERT_TRUE(g.valid()) << g.error();
        const SliceSwath sw = SwathOf(g, 200, 20);
        ASSERT_FALSE(sw.traces.empty());
        for (std::size_t i = 0; i < sw.traces.size(); ++i) {
            const int t = sw.traces[i];
            const PlanPoint first = g.channel(0, t), last = g.channel(3, t);
            EXPECT_NEAR(sw.centre[i].east, (first.east + last.east) / 2, 0.01) << t;
            EXPECT_NEAR(sw.centre[i].north, (first.north + last.north) / 2, 0.01) << t;
            EXPECT_NEAR(sw.left[i].east, first.east, 0.01) << t;
            EXPECT_NEAR(sw.left[i].north, first.north, 0.01) << t;
        }
    }
}

// The GeoTIFF of a GPS survey read back through GDAL: its size, UTM
// coordinate system, geotransform, nodata and values are the mosaic's.
TEST(SliceExport, GeoTiffReadsBackThroughGdal)
{
    TempDir dir("slice");
    writeCentre(dir.path());
    TestProfile s;
    s.positions = Positions::Gps;
    s.startEast = 3.0;
    s.startNorth = 4.0;
    writeProfile(dir.path(), s);
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.crs.kind, PlanCrs::Kind::Utm);
    EXPECT_EQ(r.crs.epsg(), 32632);
    const SliceRaster raster = rasterOf(r);

    const std::string tif = (dir / "slice.tif").string();
    std::string error;
    ASSERT_TRUE(WriteSliceGeoTiff(tif, raster, r.crs, error)) << error;
    EXPECT_FALSE(fs::exists(tif + ".part"));

    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(tif.c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(GDALGetRasterXSize(ds), raster.width);
    EXPECT_EQ(GDALGetRasterYSize(ds), raster.height);
    double gt[6] = {};
    ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    EXPECT_DOUBLE_EQ(gt[0], raster.originEast);
    EXPECT_DOUBLE_EQ(gt[1], 0.05);
    EXPECT_DOUBLE_EQ(gt[2], 0.0);
    EXPECT_DOUBLE_EQ(gt[3], raster.originNorth);
    EXPECT_DOUBLE_EQ(gt[5], -0.05);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(GDALGetProjectionRef(ds));
    ASSERT_NE(srs, nullptr);
    EXPECT_STREQ(OSRGetAuthorityCode(srs, nullptr), "32632");
    OSRDestroySpatialReference(srs);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    EXPECT_EQ(GDALGetRasterDataType(band), GDT_Float32);
    int hasNoData = 0;
    EXPECT_EQ(GDALGetRasterNoDataValue(band, &hasNoData), -9999.0);
    EXPECT_TRUE(hasNoData);
    std::vector<float> back(raster.values.size());
    ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, raster.width, raster.height, back.data(), raster.width,
                           raster.height, GDT_Float32, 0, 0),
              CE_None);
    GDALClose(ds);
    int empty = 0;
    for (std::size_t i = 0; i < back.size(); ++i) {
        if (std::isnan(raster.values[i])) {
            EXPECT_EQ(back[i], -9999.0f);
            ++empty;
        } else {
            EXPECT_EQ(back[i], raster.values[i]);
        }
    }
    EXPECT_GT(empty, 0);
    // The mosaic lies in UTM 32V about the local centre.
    const geo::Utm centre = geo::ToUtm(kLat0, kLon0);
    EXPECT_NEAR(gt[0], centre.easting + 3.0, 1.0);
    EXPECT_NEAR(gt[3], centre.northing + 4.0 + 2.0, 1.5);
}

// The total station's plane gets a local coordinate system, not a made-up
// EPSG code; PNG and world file agree with the GeoTIFF's geotransform; a KMZ
// of a local system is refused with its reason.
TEST(SliceExport, LocalSystemPngAndWorldFile)
{
    TempDir dir("slice");
    writeProfile(dir.path(), TestProfile {});
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(r.ok) << r.error;
    const SliceRaster raster = rasterOf(r);
    std::string error;
    const std::string tif = (dir / "local.tif").string(), png = (dir / "local.png").string();
    ASSERT_TRUE(WriteSliceGeoTiff(tif, raster, r.crs, error)) << error;
    ASSERT_TRUE(WriteSlicePng(png, raster, r.crs, RobustScale(raster), error)) << error;

    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(tif.c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(GDALGetProjectionRef(ds));
    ASSERT_NE(srs, nullptr);
    EXPECT_TRUE(OSRIsLocal(srs));
    EXPECT_EQ(OSRGetAuthorityCode(srs, nullptr), nullptr);
    OSRDestroySpatialReference(srs);
    GDALClose(ds);

    GDALDatasetH img = GDALOpen(png.c_str(), GA_ReadOnly);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(GDALGetRasterXSize(img), raster.width);
    EXPECT_EQ(GDALGetRasterCount(img), 4);
    double gt[6] = {};
    ASSERT_EQ(GDALGetGeoTransform(img, gt), CE_None); // from the .pgw
    EXPECT_NEAR(gt[0], raster.originEast, 1e-6);
    EXPECT_NEAR(gt[3], raster.originNorth, 1e-6);
    EXPECT_NEAR(gt[1], raster.cell, 1e-9);
    GDALClose(img);
    EXPECT_TRUE(fs::exists(dir / "local.pgw"));

    EXPECT_FALSE(WriteSliceKmz((dir / "x.kmz").string(), raster, r.crs, RobustScale(raster), "x", error));
    EXPECT_NE(error.find("GPS"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir / "x.kmz"));
}

// The KMZ holds the overlay and its image, placed around the local centre.
TEST(SliceExport, KmzHoldsOverlayAroundTheSite)
{
    TempDir dir("slice");
    writeCentre(dir.path());
    TestProfile s;
    s.positions = Positions::Gps;
    writeProfile(dir.path(), s);
    const SurveySliceResult r = slice(dir.path(), "P_001", 29, 35);
    ASSERT_TRUE(r.ok) << r.error;
    const SliceRaster raster = rasterOf(r);
    const std::string kmz = (dir / "s.kmz").string();
    std::string error;
    ASSERT_TRUE(WriteSliceKmz(kmz, raster, r.crs, RobustScale(raster), "P & Q", error)) << error;

    int err = 0;
    zip_t* z = zip_open(kmz.c_str(), ZIP_RDONLY, &err);
    ASSERT_NE(z, nullptr);
    zip_stat_t st;
    ASSERT_EQ(zip_stat(z, "doc.kml", 0, &st), 0);
    std::string kml(st.size, '\0');
    zip_file_t* f = zip_fopen(z, "doc.kml", 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(zip_fread(f, kml.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    EXPECT_EQ(zip_stat(z, "files/slice.png", 0, &st), 0);
    EXPECT_GT(st.size, 8u);
    zip_close(z);
    EXPECT_NE(kml.find("P &amp; Q"), std::string::npos);
    const auto at = kml.find("<coordinates>");
    ASSERT_NE(at, std::string::npos);
    double lon = 0, lat = 0;
    ASSERT_EQ(std::sscanf(kml.c_str() + at + 13, "%lf,%lf", &lon, &lat), 2);
    EXPECT_NEAR(lat, kLat0 + 200.0 / 111'400.0, 1e-4);
    EXPECT_NEAR(lon, kLon0 + 100.0 / 55'800.0, 1e-4);
}

// A 100 m x 100 m survey at 5 cm cells, every cell filled: 4 million cells in
// at most 64 MB, and the raster of exactly that size.
TEST(SliceMosaic, HundredMetreSquareAtFiveCentimetresFitsIn64MB)
{
    SliceMosaic m(0.05, 0.0);
    for (int row = 0; row < 2000; ++row)
        for (int col = 0; col < 2000; ++col)
            m.add(500000.0 + (col + 0.5) * 0.05, 6600000.0 + (row + 0.5) * 0.05, float(col));
    EXPECT_EQ(m.filledCells(), 4'000'000);
    EXPECT_EQ(m.rasterCells(), 4'000'000);
    EXPECT_LE(m.bytes(), 64u * 1000 * 1000);
}

// An array of 16 channels 8 cm apart on a wheel firing every 5 cm, in 5 cm
// cells: every cell between the outermost channels is filled, none beyond
// their reach.
TEST(SliceMosaic, RegularArrayLeavesNoHolesInItsSwath)
{
    CSequenceTables tables;
    ChannelOrderTable order;
    order.setChannelCount(16);
    for (int c = 0; c < 16; ++c)
        order.rows[std::size_t(c)] = {1, "T1R1", float(-0.6 + 0.08 * c), 0.0f, 1};
    const ArrayGeometry geometry(tables, order, {}, 16);
    PlanCrs crs;
    crs.kind = PlanCrs::Kind::Local;
    WheelLine line;
    line.startEast = 10.0;
    line.startNorth = 20.0;
    const PlanGeoref g({}, {}, geometry, crs, true, 0.05, line);
    ASSERT_TRUE(g.valid()) << g.error();
    SliceMosaic m(0.05, SliceReach(g));
    std::vector<PlanPoint> row;
    for (int t = 1; t <= 200; ++t) {
        g.channels(t, row);
        for (const PlanPoint& p : row)
            m.add(p.east, p.north, 1.0f);
    }
    SliceRaster r;
    std::string error;
    ASSERT_TRUE(m.raster(r, 1'000'000, error)) << error;
    int holes = 0;
    for (double e = 10.0 - 0.6; e <= 10.6; e += 0.01)
        for (double n = 20.5; n <= 29.0; n += 0.05)
            holes += std::isnan(valueAt(r, e, n));
    EXPECT_EQ(holes, 0);
    EXPECT_TRUE(std::isnan(valueAt(r, 10.0 + 0.6 + 0.1, 25.0)));
}
