// Map repaints with a day of tracks: 2 million imported track points laid
// out as a dense survey (400 lines of 500 m, 0.5 m apart, a point every
// 0.1 m with a few centimetres of GPS noise). Measured: the repaint a GPS
// fix causes while following, the repaint after a zoom step, and the whole
// survey in view; beside each, the same repaint of a map without tracks.
// No tile server: every tile is missing, so only the overlays differ.
// Also the one-off cost of preparing the points for drawing.
#include "CMapControl.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

constexpr int kLines = 400;
constexpr int kPointsPerLine = 5000;
constexpr double kLat0 = 52.5, kLon0 = 13.4;
constexpr double kMetresPerDegLat = 111320.0;

GpxData survey()
{
    GpxData d;
    std::mt19937 rng{7};
    std::normal_distribution<double> noise(0, 0.02);
    const double mPerDegLon = kMetresPerDegLat * std::cos(kLat0 * M_PI / 180.0);
    // 20 segments of 20 lines each, walked back and forth.
    for (int seg = 0; seg < 20; ++seg) {
        MapPolyline l;
        l.name = "survey.gpx, Track 1, Track Segment: " + std::to_string(seg + 1);
        l.points.reserve(std::size_t(kPointsPerLine) * 20);
        for (int line = seg * 20; line < seg * 20 + 20; ++line) {
            const double north = line * 0.5;
            for (int i = 0; i < kPointsPerLine; ++i) {
                const double east = (line % 2 ? kPointsPerLine - 1 - i : i) * 0.1;
                l.points.push_back({kLat0 + (north + noise(rng)) / kMetresPerDegLat,
                                    kLon0 + (east + noise(rng)) / mPerDegLon});
            }
        }
        d.segments.push_back(std::move(l));
    }
    return d;
}

struct Scene {
    QTemporaryDir dir;
    CMapControl map;
    explicit Scene(bool tracks)
    {
        map.resize(1280, 800);
        map.setTileSource(tilesources::forProvider(2), {}, (dir.path() + "/tiles").toStdString());
        MapSettings o;
        o.downloadTiles = false;
        o.drawCenterCrossHairs = false;
        map.setOptions(o);
        if (tracks)
            map.addGpx(survey());
        map.setZoom(18);
        map.setCentre({kLat0 + 100.0 / kMetresPerDegLat, kLon0 + 0.0015});
    }
    QImage target{1280, 800, QImage::Format_ARGB32_Premultiplied};
    void paint() { map.render(&target); }
};

Scene& scene(bool tracks)
{
    static Scene with(true), without(false);
    return tracks ? with : without;
}

// A fix every iteration, the map following it: the cost of one fix.
void BM_RepaintOnGpsFix(benchmark::State& state)
{
    Scene& s = scene(state.range(0) != 0);
    s.map.setZoom(18);
    MapGpsFix fix;
    fix.valid = fix.hasPosition = fix.hasSpeed = fix.hasCourse = true;
    fix.speedKnots = 2;
    fix.course = 90;
    s.map.setFollowGps(true);
    int i = 0;
    for (auto _ : state) {
        fix.pos = {kLat0 + 100.0 / kMetresPerDegLat, kLon0 + 0.0015 + (i++ % 50) * 2e-6};
        s.map.setGpsFix(fix);
        s.paint();
    }
}
BENCHMARK(BM_RepaintOnGpsFix)->Arg(0)->Arg(1)->ArgName("tracks")->Unit(benchmark::kMillisecond);

// Zoom 17 and 18 in turn: nothing drawn before can be reused.
void BM_RepaintAfterZoomStep(benchmark::State& state)
{
    Scene& s = scene(state.range(0) != 0);
    s.map.setFollowGps(false);
    int i = 0;
    for (auto _ : state) {
        s.map.setZoom(17 + (i++ % 2));
        s.paint();
    }
}
BENCHMARK(BM_RepaintAfterZoomStep)->Arg(0)->Arg(1)->ArgName("tracks")->Unit(benchmark::kMillisecond);

// The whole survey on screen (zoom 15 and 16 in turn).
void BM_RepaintWholeSurvey(benchmark::State& state)
{
    Scene& s = scene(state.range(0) != 0);
    s.map.setFollowGps(false);
    int i = 0;
    for (auto _ : state) {
        s.map.setZoom(15 + (i++ % 2));
        s.paint();
    }
}
BENCHMARK(BM_RepaintWholeSurvey)->Arg(0)->Arg(1)->ArgName("tracks")->Unit(benchmark::kMillisecond);

// Getting 2 million points ready for drawing (done once, on the import
// worker for GPX files).
void BM_PrepareTracks(benchmark::State& state)
{
    static const GpxData d = survey();
    for (auto _ : state)
        for (const MapPolyline& l : d.segments)
            benchmark::DoNotOptimize(trackgeo::prepare(l));
}
BENCHMARK(BM_PrepareTracks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
