// delva slice PATH --from NS --to NS: the plan-view mosaic of a time window
// over every profile of a project (or one profile), from the stored trace
// files, written as GeoTIFF, PNG with world file and KMZ. Only reads the
// profiles.
#include "CliCommand.h"

#include "AppSettings.h"
#include "ArrayGeometry.h"
#include "FileNumbers.h"
#include "ProfileArgs.h"
#include "QtSettingsStore.h"
#include "SliceExport.h"
#include "SurveySlice.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* const kUsage =
    "delva slice PROJECT_OR_PROFILE --from NS --to NS [--cell M] [--velocity V] [--out FILE.tif] [--png FILE.png] "
    "[--kmz FILE.kmz]";

// usage() exits with 2 for bad arguments, fail() with 1 for anything that goes wrong after
// parsing.
int usage(const std::string& why)
{
    std::fprintf(stderr, "delva slice: %s\nUsage: %s\n", why.c_str(), kUsage);
    return 2;
}

int fail(const std::string& why)
{
    std::fprintf(stderr, "delva slice: %s\n", why.c_str());
    return 1;
}

// Parses the options, fills in defaults from the stored settings, slices the profiles, writes the
// requested images and prints a key: value summary.
int runSlice(const std::vector<std::string>& args)
{
    std::string path, tif, png, kmz;
    bool haveFrom = false, haveTo = false, haveCell = false, haveVelocity = false, rms = false, mean = false;
    double from = 0, to = 0, cell = 0, velocity = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument by advancing i, so the loop skips it; returns false when the
        // option is the last argument.
        const auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // The three numeric options share parsing; the conditional expressions choose the target
        // by reference, so "--cell 0.1" sets cell to 0.1 and haveCell to true.
        if (a == "--from" || a == "--to" || a == "--cell") {
            if (!value(v))
                return usage(a + " needs a value");
            double d = 0;
            if (!profileargs::parseDouble(v, d))
                return usage(a + ": not a number: " + v);
            (a == "--from" ? from : a == "--to" ? to : cell) = d;
            (a == "--from" ? haveFrom : a == "--to" ? haveTo : haveCell) = true;
        } else if (a == "--velocity") {
            // !(velocity > 0) also rejects NaN; the accepted range is (0, 0.3] m/ns.
            if (!value(v) || !profileargs::parseDouble(v, velocity) || !(velocity > 0) || velocity > 0.3)
                return usage("--velocity takes metres per nanosecond, above 0 and at most 0.3");
            haveVelocity = true;
        } else if (a == "--out" || a == "--png" || a == "--kmz") {
            if (!value(v) || v.empty())
                return usage(a + " needs a file name");
            (a == "--out" ? tif : a == "--png" ? png : kmz) = v;
        } else if (a == "--rms") {
            rms = true;
        } else if (a == "--mean") {
            mean = true;
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option: " + a);
        } else if (path.empty()) {
            path = a;
        } else {
            return usage("one PROJECT_OR_PROFILE only");
        }
    }
    if (path.empty())
        return usage("PROJECT_OR_PROFILE is missing");
    if (!haveFrom || !haveTo)
        return usage("--from and --to are needed");
    // The window must have positive length: --from 10 --to 10 is refused.
    if (to <= from)
        return usage("--to must be later than --from");
    if (rms && mean)
        return usage("--rms and --mean exclude each other");

    SliceSettings settings;
    ArrayGeometrySettings geometry;
    {
        const QtSettingsStore store;
        settings.read(store);
        geometry.read(store);
        if (!haveVelocity) {
            // The ground velocity of the data-view options, kept in m/µs.
            AppSettings app;
            app.read(store);
            // The stored velocity is in m/µs, so 100 becomes 0.1 m/ns; zero, negative or
            // non-finite results fall back to 0.1.
            velocity = double(app.velocity) / 1000.0;
            if (!(velocity > 0) || !std::isfinite(velocity))
                velocity = 0.1;
        }
    }
    // Checked after the settings are read, so --cell overrides CellSize; !(cell > 0) rejects 0,
    // negatives and NaN.
    if (haveCell) {
        if (!(cell > 0))
            return usage("--cell must be above 0 m");
        settings.cell = cell;
    }
    // With neither flag the measure stays as the stored settings give it.
    if (rms)
        settings.measure = SliceMeasure::Rms;
    else if (mean)
        settings.measure = SliceMeasure::MeanAbsolute;

    std::vector<std::string> files;
    std::string error;
    if (!SliceProfilesOf(path, files, error))
        return fail(error);
    SliceWindow window {from, to, settings.measure};
    SurveySliceResult r = SliceSurvey(files, window, settings, geometry);
    // Notes are printed only when the slice succeeded; on failure only the error is reported.
    for (const std::string& n : r.notes)
        if (r.ok)
            std::fprintf(stderr, "delva slice: %s\n", n.c_str());
    if (!r.ok)
        return fail("nothing to slice: " + r.error);

    SliceRaster raster;
    // Rasterising can fail, for instance when the grid would exceed settings.maxCells.
    if (!r.mosaic->raster(raster, settings.maxCells, error))
        return fail(error);
    // One colour scale is computed and shared by the PNG and the KMZ; the GeoTIFF receives the raw
    // values.
    const SliceScale scale = RobustScale(raster);
    const std::string name = std::filesystem::path(path).stem().string();
    // Files are written in the order GeoTIFF, PNG, KMZ and the first failure stops the run,
    // leaving earlier files in place; with no output option only the summary is printed.
    if (!tif.empty() && !WriteSliceGeoTiff(tif, raster, r.crs, error))
        return fail(error);
    if (!png.empty() && !WriteSlicePng(png, raster, r.crs, scale, error))
        return fail(error);
    if (!kmz.empty() && !WriteSliceKmz(kmz, raster, r.crs, scale, name, error))
        return fail(error);

    std::string out;
    out += filenum::format("width: %d\n", raster.width);
    out += filenum::format("height: %d\n", raster.height);
    out += filenum::format("cell: %g\n", raster.cell);
    out += "crs: " + r.crs.name() + "\n";
    out += filenum::format("origin_e: %.3f\n", raster.originEast);
    out += filenum::format("origin_n: %.3f\n", raster.originNorth);
    out += filenum::format("filled: %.4f\n", raster.filledShare());
    out += filenum::format("profiles: %d\n", r.profiles);
    out += filenum::format("traces: %lld\n", r.traceValues);
    out += filenum::format("scale_low: %.3f\nscale_high: %.3f\n", double(scale.low), double(scale.high));
    // Two-way time: the wave goes down and back up.
    out += filenum::format("depth_from_m: %.3f\n", from * velocity / 2);
    out += filenum::format("depth_to_m: %.3f\n", to * velocity / 2);
    out += filenum::format("velocity_m_per_ns: %.4f\n", velocity);
    std::fputs(out.c_str(), stdout);
    return 0;
}

const char* const kHelp =
    "Builds the plan view of a time window over the stored profiles: each trace of\n"
    "each channel gives one value, the mean absolute amplitude (or the RMS) between\n"
    "--from and --to after its DC level is removed, the times counted from the\n"
    "channel's time zero (its direct wave in the first traces) and every channel's\n"
    "gain balanced against the median of the channels. The values are placed by the\n"
    "profile's positions (GPS: UTM; total station: its local system; wheel only: the\n"
    "line of the [planview] WheelStart*/WheelHeading settings) and the array geometry,\n"
    "and binned into square cells: a cell with a trace within half a channel spacing\n"
    "takes their inverse-distance mean, the others stay empty (nodata).\n"
    "\n"
    "Arguments:\n"
    "  PROJECT_OR_PROFILE  a project file (.delva: every profile it lists), any\n"
    "               channel's .rd3 or .rad, or the profile path without extension\n"
    "  --from NS    start of the time window, ns after time zero\n"
    "  --to NS      end of the time window, ns after time zero\n"
    "  --cell M     cell size in metres (default: the CellSize setting, 0.05)\n"
    "  --velocity V ground velocity for the depths, m/ns (default: the velocity of the\n"
    "               Data View Options, 0.1 unless changed)\n"
    "  --out FILE   GeoTIFF, float32, nodata -9999, EPSG 326nn/327nn for UTM\n"
    "  --png FILE   coloured PNG with its world file (.pgw) and .prj beside it\n"
    "  --kmz FILE   KMZ ground overlay for a virtual globe (GPS profiles only)\n"
    "  --rms        the RMS instead of the mean absolute amplitude (--mean: the mean)\n"
    "  --help, -h   this text\n"
    "\n"
    "Prints one key: value a line: width, height (cells), cell (m), crs (EPSG:326nn,\n"
    "EPSG:327nn or local), origin_e, origin_n (the north-west corner, m), filled (share\n"
    "of cells with data), profiles, traces (channel traces placed), scale_low,\n"
    "scale_high (the colour scale of the images), depth_from_m, depth_to_m (the window\n"
    "as depth: time x velocity / 2) and velocity_m_per_ns (the velocity used).\n"
    "Profiles left out are named on standard error.\n"
    "Exit status: 0 written; 1 nothing to slice (no positions, a window outside the\n"
    "traces), a grid over the cell limit, or a file that cannot be written; 2 bad\n"
    "arguments.\n";

const bool reg = registerCliCommand({"slice", kUsage, &runSlice, kHelp});

} // namespace
