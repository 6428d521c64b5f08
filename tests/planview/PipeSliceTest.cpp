// A simulated survey over a buried pipe, end to end: every channel's traces
// rendered by the simulator's scene at the channel's true place on the walk,
// GPS fixes of the same walk handed to the program's position keeper as
// traces and fixes arrive, both stored through the storage classes; then
// sliced, written as a
// GeoTIFF and read back through GDAL. The strongest linear feature of the
// slice at the pipe's depth must lie on the pipe's line; a window above the
// pipe must show no such feature.
#include "Geodesy.h"
#include "GpsState.h"
#include "KGPSData.h"
#include "LocalCentreFile.h"
#include "PipeLineFit.h"
#include "SceneGpsWalk.h"
#include "SliceExport.h"
#include "SurveyRun.h"
#include "SurveyScene.h"
#include "SurveySlice.h"
#include "RadarScene.h"
#include "TempDir.h"
#include "WalkStart.h"

#include "ArrayGeometry.h"
#include "CProfileSet.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"

#include <gdal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using delva::test::TempDir;
using delva::test::writeFileBytes;

constexpr int kChannels = 16;
constexpr int kSamples = 256;
constexpr double kSampleNs = 0.2;
constexpr double kFirstSampleNs = -5.0; // sample 0 before the direct wave
constexpr double kTraceStep = 0.05;     // m of wheel per trace, the default interval
constexpr double kGpsRate = 10.0;       // fixes per second
constexpr double kGpsPhase = 0.03;      // s from a trace to the next fix

// The demo site's water main, crossing north-south profiles walked there and
// back; the topsoil is flat so that only the pipe makes a line.
const char* const kDiagonalSite = R"(delva-scene 1
origin utm 32N 597000 6643000
altitude 96.5
velocity 0.1
element-spacing 0.075
antenna 0 0
profile L1 0 0 0   0.5 5
profile L2 1 5 180 0.5 5
profile L3 2 0 0   0.5 5
profile L4 3 5 180 0.5 5
pipe -1 0.8 4.5 4.0 0.6 0.11
layer 0.3 0.25
layer 1.8 0.5
)";

// A pipe running nearly north-south across east-west profiles.
const char* const kCrossSite = R"(delva-scene 1
origin utm 33N 412000 5710000
altitude 40
velocity 0.1
element-spacing 0.075
antenna 0 0
profile E1 0 0 90  0.5 5
profile E2 5 1 270 0.5 5
profile E3 0 2 90  0.5 5
profile E4 5 3 270 0.5 5
pipe 2.2 -1 2.9 4.5 0.6 0.11
layer 0.3 0.25
layer 1.8 0.5
)";

// Writes one profile of the scene as a measurement with the built-in unit and
// the GPS would leave it. `centre` is set from the first fix when unset.
void measureProfile(const fs::path& dir, const fs::path& sceneFile, const SurveyScene& site, const std::string& name,
                    bool shifts, LocalCentre& centre)
{
    SurveyScene one = site;
    std::string error;
    ASSERT_TRUE(selectSceneProfile(one, name, error)) << error;
    const SceneProfile& line = one.profiles.front();
    SurveyRun run(std::make_shared<const SurveyScene>(one), WalkStart {});
    SceneGpsWalk gps;
    ASSERT_TRUE(gps.take("--scene", sceneFile.string(), error)) << error;
    ASSERT_TRUE(gps.take("--scene-profile", name, error)) << error;
    ASSERT_TRUE(gps.check(error)) << error;
    if (!centre.isSet()) {
        const SceneGpsWalk::Fix f = gps.at(0.0);
        centre = {f.latitude, f.longitude, site.altitude};
        ASSERT_EQ(localcentre::Create((dir / localcentre::kFileName).string(), centre),
                  localcentre::CreateResult::Written);
    }

    const int traces = int(std::floor(line.length / kTraceStep + 1e-9));
    CProfile templ(0, "", kSamples);
    templ.rd3Path = (dir / (name + ".rd3")).string();
    templ.channels = kChannels;
    templ.frequencySteps = 1;
    templ.systemCalibration = kSampleNs / 1000.0;
    templ.triggerMode = 0; // the wheel
    templ.triggerCode = 0;
    templ.interval = kTraceStep;
    ChannelOrderTable order;
    order.setChannelCount(kChannels);
    for (int c = 0; c < kChannels; ++c)
        order.rows[std::size_t(c)] = {1, "T" + std::to_string(c + 1) + "R" + std::to_string(c + 1),
                                      shifts ? float(-0.6 + 0.08 * c) : 0.0f, shifts ? 0.25f : 0.0f, 1};
    order.BuildChannelNames(kChannels);
    // The unit simulates the array the program is set up for.
    run.setChannelPlaces(ArrayGeometry(CSequenceTables {}, order, ArrayGeometrySettings {}, kChannels).channels());
    CProfileSet set;
    ASSERT_EQ(set.CreateChannels(templ, &order, nullptr), 0);

    // The unit fires trace t when the wheel has turned t steps; each channel
    // sees the ground where it is in the array.
    RadarScene noise(11, 0.0001, 0);
    std::vector<float> acc(kSamples);
    std::vector<std::int16_t> trace(kSamples);
    std::uint64_t index = 0;
    for (int t = 1; t <= traces; ++t) {
        const WalkPose pose = run.walk().atWheel(t * kTraceStep);
        for (int c = 0; c < kChannels; ++c) {
            const ScenePoint at = run.channelAt(pose, c, c + 1, c + 1);
            run.render(at, kFirstSampleNs, kSampleNs, acc.data(), kSamples);
            noise.addNoise(acc.data(), c, index++, 2, trace.data(), kSamples);
            ASSERT_EQ(set.profiles[std::size_t(c)]->WriteTrace(trace.data()), 0);
        }
    }
    for (auto& p : set.profiles) {
        p->tracesStored = traces;
        ASSERT_EQ(p->WriteHeader(HeaderPerChannel), 0);
    }

    // The receiver's fixes reach the program's position keeper as they
    // arrive, and each trace asks it for a position as it arrives, as in a
    // measurement: the keeper decides which trace a fix belongs to.
    ASSERT_EQ(set.positions.CreatePositionFile((dir / name).string()), 0);
    GpsShared shared;
    KGPSData keeper(shared);
    keeper.setPositionWriter(&set.positions);
    keeper.Open((dir / name).string());
    const auto base = std::chrono::steady_clock::now();
    const auto steadyAt = [base](double seconds) {
        return base + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(seconds));
    };
    int epoch = 0;
    for (int t = 1; t <= traces; ++t) {
        const double arrives = t * kTraceStep / line.speed; // walk seconds
        for (; epoch / kGpsRate + kGpsPhase <= arrives + 1e-9; ++epoch) {
            const double seconds = epoch / kGpsRate + kGpsPhase;
            const SceneGpsWalk::Fix f = gps.at(seconds);
            const geo::Offsets o = geo::LocalOffsets(centre.latitude, f.latitude - centre.latitude,
                                                     f.longitude - centre.longitude);
            std::lock_guard lock(shared.lock);
            shared.state.latitude = f.latitude;
            shared.state.longitude = f.longitude;
            shared.state.altitude = site.altitude;
            shared.state.north = o.north;
            shared.state.east = o.east;
            shared.state.fixQuality = fixq::Rtk;
            shared.markFixLocked();
            shared.fixTime = steadyAt(seconds);
        }
        keeper.Write(t, true, false, steadyAt(arrives));
    }
    keeper.Close();
    set.CloseAll(false);
}

struct Survey {
    TempDir dir {"pipe"};
    SurveyScene scene;
    ArrayGeometrySettings geometry; // the program's, with the scene's antenna
    std::vector<std::string> files;
    PlanCrs crs;
};

// shifts: the channel order places the channels (8 cm apart, a quarter metre
// ahead of the reference point, as the default order does); otherwise the
// elements 7.5 cm apart in a row through the reference point.
void measureSurvey(const char* text, bool shifts, Survey& s)
{
    std::string error;
    ASSERT_TRUE(parseSurveyScene(text, s.scene, error)) << error;
    s.geometry.antennaForward = s.scene.antennaForward;
    s.geometry.antennaRight = s.scene.antennaRight;
    const fs::path sceneFile = s.dir / "site.scene";
    writeFileBytes(sceneFile, text);
    LocalCentre centre;
    for (const SceneProfile& p : s.scene.profiles) {
        measureProfile(s.dir.path(), sceneFile, s.scene, p.name, shifts, centre);
        s.files.push_back((s.dir / (p.name + "_A000.rd3")).string());
    }
}

// The slice of [from, to] ns written as a GeoTIFF and read back through GDAL.
void sliceThroughGeoTiff(const Survey& s, double from, double to, const std::string& name, pipefit::Grid& grid)
{
    SliceSettings settings;
    const SurveySliceResult r =
        SliceSurvey(s.files, {from, to, SliceMeasure::MeanAbsolute}, settings, s.geometry);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.profiles, int(s.files.size()));
    SliceRaster raster;
    std::string error;
    ASSERT_TRUE(r.mosaic->raster(raster, 10'000'000, error)) << error;
    const std::string tif = (s.dir / (name + ".tif")).string();
    ASSERT_TRUE(WriteSliceGeoTiff(tif, raster, r.crs, error)) << error;

    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(tif.c_str(), GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    grid.width = GDALGetRasterXSize(ds);
    grid.height = GDALGetRasterYSize(ds);
    ASSERT_EQ(GDALGetGeoTransform(ds, grid.transform), CE_None);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    int hasNoData = 0;
    grid.noData = GDALGetRasterNoDataValue(band, &hasNoData);
    ASSERT_TRUE(hasNoData);
    grid.values.assign(std::size_t(grid.width) * std::size_t(grid.height), 0.0f);
    ASSERT_EQ(GDALRasterIO(band, GF_Read, 0, 0, grid.width, grid.height, grid.values.data(), grid.width, grid.height,
                           GDT_Float32, 0, 0),
              CE_None);
    GDALClose(ds);
}

// The pipe's ends in the projected coordinates of the GeoTIFF.
void pipeInGrid(const SurveyScene& scene, const ScenePipe& pipe, pipefit::Point& a, pipefit::Point& b)
{
    a = {scene.originEasting + pipe.a.east, scene.originNorthing + pipe.a.north};
    b = {scene.originEasting + pipe.b.east, scene.originNorthing + pipe.b.north};
}

// The same with the GPS antenna 0.4 m behind and 0.3 m right of the
// reference point, where the program's geometry settings say it is.
const std::string kOffsetAntennaSite = [] {
    std::string s = kDiagonalSite;
    s.replace(s.find("antenna 0 0"), 11, "antenna -0.4 0.3");
    return s;
}();
const std::string kOffsetAntennaCross = [] {
    std::string s = kCrossSite;
    s.replace(s.find("antenna 0 0"), 11, "antenna -0.4 0.3");
    return s;
}();

struct PipeCase {
    const char* name;
    const char* site;
    bool shifts;
};

void PrintTo(const PipeCase& c, std::ostream* os) { *os << c.name; }

class PipeSlice : public ::testing::TestWithParam<PipeCase> {};

// The pipe's top at 0.6 m is 12 ns at 0.1 m/ns; the window above it lies
// between the topsoil's reflection (6 ns) and the pipe's hyperbola.
constexpr double kPipeFrom = 10.5, kPipeTo = 13.5;
constexpr double kAboveFrom = 7.5, kAboveTo = 9.5;
constexpr double kMaxOffset = 0.10;   // m
constexpr double kMaxAngle = 3.0;     // degrees
constexpr double kShows = 1.6;        // contrast of a line that is there
constexpr double kDoesNotShow = 1.25; // contrast of the best line where none is

TEST_P(PipeSlice, StrongestLineOfTheSliceIsThePipe)
{
    Survey s;
    measureSurvey(GetParam().site, GetParam().shifts, s);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(s.scene.pipes.size(), 1u);
    pipefit::Point a, b;
    pipeInGrid(s.scene, s.scene.pipes.front(), a, b);

    pipefit::Grid pipeGrid;
    sliceThroughGeoTiff(s, kPipeFrom, kPipeTo, "pipe", pipeGrid);
    ASSERT_FALSE(HasFatalFailure());
    const pipefit::Line found = pipefit::strongestLine(pipeGrid);
    ASSERT_TRUE(found.valid);
    const double angle = pipefit::angleBetween(found, a, b);
    const double offset = pipefit::largestOffset(pipeGrid, found, a, b);
    RecordProperty("offset_m", std::to_string(offset));
    RecordProperty("angle_deg", std::to_string(angle));
    std::printf("%s: offset %.3f m, angle %.2f deg, contrast %.2f\n", GetParam().name, offset, angle, found.contrast);
    EXPECT_LE(offset, kMaxOffset);
    EXPECT_LE(angle, kMaxAngle);
    EXPECT_GE(found.contrast, kShows);

    pipefit::Grid aboveGrid;
    sliceThroughGeoTiff(s, kAboveFrom, kAboveTo, "above", aboveGrid);
    ASSERT_FALSE(HasFatalFailure());
    const pipefit::Line above = pipefit::strongestLine(aboveGrid);
    std::printf("%s: above the pipe, contrast %.2f\n", GetParam().name, above.contrast);
    EXPECT_LT(above.contrast, kDoesNotShow);
}

INSTANTIATE_TEST_SUITE_P(Sites, PipeSlice,
                         ::testing::Values(PipeCase {"DiagonalAcrossNorthSouthLines", kDiagonalSite, true},
                                           PipeCase {"NorthSouthAcrossEastWestLines", kCrossSite, false},
                                           PipeCase {"DiagonalWithTheElementRow", kDiagonalSite, false},
                                           PipeCase {"NorthSouthWithTheOrdersShifts", kCrossSite, true},
                                           PipeCase {"DiagonalWithTheAntennaBehind", kOffsetAntennaSite.c_str(), true},
                                           PipeCase {"NorthSouthWithTheAntennaBehind", kOffsetAntennaCross.c_str(),
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
