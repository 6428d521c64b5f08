/*
 * Writes a slice raster through GDAL and libzip as a float32 GeoTIFF, an RGBA PNG with world file
 * and .prj, or a KMZ holding a KML ground overlay and that PNG. Each writer first checks the
 * raster and installs a QuietGdal, so GDAL's messages end up in the error string. Each writes
 * under PATH.part and then lets finish rename that onto PATH. The PNG and KMZ writers both build
 * an in-memory RGBA dataset from SliceRgba and copy it through the PNG driver. makeSrs supplies
 * the coordinate system for the GeoTIFF and .prj (through SliceCrsWkt) and for the KMZ corners.
 */
#include "SliceExport.h"

#include "FileNumbers.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_srs_api.h>
#include <zip.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {

void registerOnce()
{
    static std::once_flag once;
    // call_once sets the PAM option and registers the drivers a single time per process, even when
    // exports run on several threads.
    std::call_once(once, [] {
        // No .aux.xml side files beside what we write.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        GDALAllRegister();
    });
}

// GDAL's messages for this thread go to `last` rather than to stderr.
class QuietGdal {
public:
    QuietGdal()
    {
        // Every exported function makes a QuietGdal first, so drivers are registered before any
        // GDALGetDriverByName; the reset clears older messages so last() reports only this
        // operation's.
        registerOnce();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
    std::string last(const std::string& fallback) const
    {
        const char* m = CPLGetLastErrorMsg();
        return m && *m ? fallback + ": " + m : fallback;
    }
};

OGRSpatialReferenceH makeSrs(const PlanCrs& crs)
{
    // The caller owns the returned reference and must destroy it; a kind other than Utm or Local,
    // or a failed import, frees it here and returns null.
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OGRErr e = OGRERR_FAILURE;
    if (crs.kind == PlanCrs::Kind::Utm) {
        e = OSRImportFromEPSG(srs, crs.epsg());
    } else if (crs.kind == PlanCrs::Kind::Local) {
        e = OSRSetLocalCS(srs, "local metres east/north");
        if (e == OGRERR_NONE)
            e = OSRSetLinearUnits(srs, SRS_UL_METER, 1.0);
    }
    if (e != OGRERR_NONE) {
        OSRDestroySpatialReference(srs);
        return nullptr;
    }
    return srs;
}

bool finish(const std::string& part, const std::string& path, std::string& error)
{
    std::error_code ec;
    // On failure the part file is removed so nothing half-written stays behind, and error carries
    // the filesystem's reason.
    fs::rename(part, path, ec);
    if (ec) {
        fs::remove(part, ec);
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

bool checkRaster(const SliceRaster& r, std::string& error)
{
    // The size check guards at() and the row loops, which index values as row times width plus
    // column; the negated cell test also rejects a NaN cell.
    if (r.width <= 0 || r.height <= 0 || r.values.size() != std::size_t(r.width) * std::size_t(r.height) ||
        !(r.cell > 0)) {
        error = "the slice is empty";
        return false;
    }
    return true;
}

// An RGBA in-memory dataset of the slice's colours.
GDALDatasetH rgbaDataset(const SliceRaster& r, SliceScale scale)
{
    GDALDriverH mem = GDALGetDriverByName("MEM");
    if (!mem)
        return nullptr;
    GDALDatasetH ds = GDALCreate(mem, "", r.width, r.height, 4, GDT_Byte, nullptr);
    if (!ds)
        return nullptr;
    std::vector<std::uint8_t> rgba = SliceRgba(r, scale);
    // The interleaved buffer is read one band at a time: starting at byte b with pixel spacing 4
    // and line spacing 4 × width picks out channel b. Adding b to GCI_RedBand labels bands red,
    // green, blue, alpha. The caller closes the returned dataset.
    for (int b = 0; b < 4; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(ds, b + 1);
        if (GDALRasterIO(band, GF_Write, 0, 0, r.width, r.height, rgba.data() + b, r.width, r.height, GDT_Byte, 4,
                         GSpacing(r.width) * 4) != CE_None) {
            GDALClose(ds);
            return nullptr;
        }
        GDALSetRasterColorInterpretation(band, GDALColorInterp(GCI_RedBand + b));
    }
    return ds;
}

} // namespace

std::string SliceCrsWkt(const PlanCrs& crs)
{
    QuietGdal quiet;
    OGRSpatialReferenceH srs = makeSrs(crs);
    // Empty means no system could be made; callers then write their files without one.
    if (!srs)
        return {};
    char* wkt = nullptr;
    std::string out;
    if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt)
        out = wkt;
    CPLFree(wkt);
    OSRDestroySpatialReference(srs);
    return out;
}

bool WriteSliceGeoTiff(const std::string& path, const SliceRaster& r, const PlanCrs& crs, std::string& error)
{
    if (!checkRaster(r, error))
        return false;
    QuietGdal quiet;
    GDALDriverH drv = GDALGetDriverByName("GTiff");
    if (!drv) {
        error = "GDAL has no GeoTIFF driver";
        return false;
    }
    const std::string part = path + ".part";
    char** options = nullptr;
    options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
    options = CSLSetNameValue(options, "TILED", "YES");
    GDALDatasetH ds = GDALCreate(drv, part.c_str(), r.width, r.height, 1, GDT_Float32, options);
    CSLDestroy(options);
    if (!ds) {
        error = quiet.last("cannot create " + path);
        return false;
    }
    // Origin at the north-west corner, cell per column and −cell per row because row 0 is north:
    // origin (1000, 2000) with cell 0.5 puts pixel (2, 3) at east 1001, north 1998.5.
    double gt[6] = {r.originEast, r.cell, 0.0, r.originNorth, 0.0, -r.cell};
    bool ok = GDALSetGeoTransform(ds, gt) == CE_None;
    const std::string wkt = SliceCrsWkt(crs);
    // An empty WKT leaves the GeoTIFF without a projection rather than failing the export.
    if (ok && !wkt.empty())
        ok = GDALSetProjection(ds, wkt.c_str()) == CE_None;
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    ok = ok && GDALSetRasterNoDataValue(band, kSliceNoData) == CE_None;
    if (ok) {
        std::vector<float> row(std::size_t(r.width));
        for (int y = 0; y < r.height && ok; ++y) {
            for (int x = 0; x < r.width; ++x) {
                const float v = r.at(x, y);
                // NaN cells become kSliceNoData, the value declared as the band's nodata, so GIS
                // readers show them as empty.
                row[std::size_t(x)] = std::isfinite(v) ? v : kSliceNoData;
            }
            ok = GDALRasterIO(band, GF_Write, 0, y, r.width, 1, row.data(), r.width, 1, GDT_Float32, 0, 0) == CE_None;
        }
    }
    if (!ok)
        error = quiet.last("cannot write " + path);
    GDALClose(ds);
    // Errors can first appear when GDALClose flushes the compressed tiles, so the error type is
    // checked again after closing.
    if (ok && CPLGetLastErrorType() >= CE_Failure) {
        ok = false;
        error = quiet.last("cannot write " + path);
    }
    if (!ok) {
        std::error_code ec;
        fs::remove(part, ec);
        return false;
    }
    return finish(part, path, error);
}

std::string WorldFileOf(const std::string& imagePath)
{
    fs::path p(imagePath);
    // replace_extension swaps any existing extension and adds one to a bare name.
    return p.replace_extension(".pgw").string();
}

bool WriteSlicePng(const std::string& path, const SliceRaster& r, const PlanCrs& crs, SliceScale scale,
                   std::string& error)
{
    if (!checkRaster(r, error))
        return false;
    QuietGdal quiet;
    GDALDriverH png = GDALGetDriverByName("PNG");
    GDALDatasetH mem = rgbaDataset(r, scale);
    // Either piece may be missing; the memory dataset that was made is closed before returning.
    if (!png || !mem) {
        if (mem)
            GDALClose(mem);
        error = quiet.last("cannot make the image of " + path);
        return false;
    }
    const std::string part = path + ".part";
    GDALDatasetH out = GDALCreateCopy(png, part.c_str(), mem, FALSE, nullptr, nullptr, nullptr);
    GDALClose(mem);
    if (!out) {
        std::error_code ec;
        fs::remove(part, ec);
        error = quiet.last("cannot write " + path);
        return false;
    }
    GDALClose(out);
    // The world file names the centre of the upper-left pixel.
    const std::string world = filenum::format("%.6f\n0.000000\n0.000000\n%.6f\n%.6f\n%.6f\n", r.cell, -r.cell,
                                              r.originEast + r.cell / 2, r.originNorth - r.cell / 2);
    // Following the format above, origin (1000, 2000) with cell 0.5 gives 1000.250000 and
    // 1999.750000 as the last two lines.
    const std::string worldPath = WorldFileOf(path);
    const std::string worldPart = worldPath + ".part";
    bool ok = false;
    if (std::FILE* f = std::fopen(worldPart.c_str(), "wb")) {
        ok = std::fwrite(world.data(), 1, world.size(), f) == world.size();
        // fclose's result counts as well, since buffered bytes may only fail on close.
        ok = std::fclose(f) == 0 && ok;
    }
    if (!ok) {
        std::error_code ec;
        fs::remove(worldPart, ec);
        fs::remove(part, ec);
        error = "cannot write " + worldPath;
        return false;
    }
    // The world file takes its final name before the image; if that rename fails the image part is
    // removed, so neither file appears.
    if (!finish(worldPart, worldPath, error)) {
        std::error_code ec;
        fs::remove(part, ec);
        return false;
    }
    // The world file carries no coordinate system; GIS programs take it from here.
    const std::string wkt = SliceCrsWkt(crs);
    // The .prj is written only when a WKT exists, and goes straight to its final name.
    if (!wkt.empty()) {
        const std::string prj = fs::path(path).replace_extension(".prj").string();
        if (std::FILE* f = std::fopen(prj.c_str(), "wb")) {
            std::fwrite(wkt.data(), 1, wkt.size(), f);
            std::fclose(f);
        }
    }
    return finish(part, path, error);
}

bool WriteSliceKmz(const std::string& path, const SliceRaster& r, const PlanCrs& crs, SliceScale scale,
                   const std::string& name, std::string& error)
{
    if (!checkRaster(r, error))
        return false;
    if (crs.kind != PlanCrs::Kind::Utm) {
        error = "a KMZ needs GPS positions; this slice is in " + crs.description();
        return false;
    }
    QuietGdal quiet;
    // The four corners on the globe: a UTM grid is turned a little against
    // the meridians, so a quadrilateral rather than a box.
    OGRSpatialReferenceH src = makeSrs(crs);
    OGRSpatialReferenceH dst = OSRNewSpatialReference(nullptr);
    OGRCoordinateTransformationH ct = nullptr;
    if (src && OSRImportFromEPSG(dst, 4326) == OGRERR_NONE) {
        OSRSetAxisMappingStrategy(src, OAMS_TRADITIONAL_GIS_ORDER);
        // Traditional GIS order keeps x as easting or longitude and y as northing or latitude, so
        // xs and ys come out in KML's longitude, latitude order.
        OSRSetAxisMappingStrategy(dst, OAMS_TRADITIONAL_GIS_ORDER);
        ct = OCTNewCoordinateTransformation(src, dst);
    }
    const double west = r.originEast, east = r.originEast + r.width * r.cell;
    const double north = r.originNorth, south = r.originNorth - r.height * r.cell;
    // lower left, lower right, upper right, upper left
    double xs[4] = {west, east, east, west};
    double ys[4] = {south, south, north, north};
    // OCTTransform converts the four corners in place; a failed transform, or none made at all,
    // ends the export.
    const bool moved = ct && OCTTransform(ct, 4, xs, ys, nullptr);
    if (ct)
        OCTDestroyCoordinateTransformation(ct);
    if (src)
        OSRDestroySpatialReference(src);
    OSRDestroySpatialReference(dst);
    if (!moved) {
        error = quiet.last("cannot place " + path + " on the globe");
        return false;
    }

    // The image in memory, then into the archive.
    static std::atomic<int> serial {0};
    // The counter gives each export its own /vsimem name, so exports running together do not share
    // one memory file.
    const std::string memName = "/vsimem/delva_slice_" + std::to_string(serial++) + ".png";
    GDALDriverH png = GDALGetDriverByName("PNG");
    GDALDatasetH mem = rgbaDataset(r, scale);
    GDALDatasetH out = png && mem ? GDALCreateCopy(png, memName.c_str(), mem, FALSE, nullptr, nullptr, nullptr) : nullptr;
    if (mem)
        GDALClose(mem);
    if (!out) {
        VSIUnlink(memName.c_str());
        error = quiet.last("cannot make the image of " + path);
        return false;
    }
    GDALClose(out);
    vsi_l_offset length = 0;
    // TRUE hands the buffer over: the memory file is unlinked and image must be released with
    // CPLFree, done after the archive is written.
    GByte* image = VSIGetMemFileBuffer(memName.c_str(), &length, TRUE);
    if (!image) {
        error = "cannot make the image of " + path;
        return false;
    }

    std::string coords;
    for (int i = 0; i < 4; ++i)
        coords += filenum::format("%s%.9f,%.9f", i ? " " : "", xs[i], ys[i]);
    std::string title;
    // Only &, < and > are escaped, enough for the element text the name goes into.
    for (char c : name) {
        if (c == '&')
            title += "&amp;";
        else if (c == '<')
            title += "&lt;";
        else if (c == '>')
            title += "&gt;";
        else
            title += c;
    }
    const std::string kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n"
                            "<Document>\n<name>" + title + "</name>\n<GroundOverlay>\n<name>" + title +
                            "</name>\n<Icon><href>files/slice.png</href></Icon>\n"
                            "<gx:LatLonQuad><coordinates>" + coords +
                            "</coordinates></gx:LatLonQuad>\n</GroundOverlay>\n</Document>\n</kml>\n";

    const std::string part = path + ".part";
    // A stale part file from an earlier attempt is removed before the archive is created.
    std::remove(part.c_str());
    int zerr = 0;
    bool ok = false;
    zip_t* z = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (z) {
        // With freep 0 the source neither copies nor frees the data, so kml and image must outlive
        // zip_close, which is when they are read.
        zip_source_t* k = zip_source_buffer(z, kml.data(), kml.size(), 0);
        const bool kOk = k && zip_file_add(z, "doc.kml", k, ZIP_FL_ENC_UTF_8) >= 0;
        // A source that zip_file_add refused still belongs to the caller and is freed here.
        if (k && !kOk)
            zip_source_free(k);
        zip_source_t* im = kOk ? zip_source_buffer(z, image, zip_uint64_t(length), 0) : nullptr;
        const bool iOk = im && zip_file_add(z, "files/slice.png", im, ZIP_FL_ENC_UTF_8) >= 0;
        if (im && !iOk)
            zip_source_free(im);
        // zip_close writes the archive; on any failure zip_discard drops it without writing.
        if (kOk && iOk && zip_close(z) == 0) {
            ok = true;
        } else {
            error = "cannot write " + path + ": " + zip_strerror(z);
            zip_discard(z);
        }
    } else {
        error = "cannot create " + path;
    }
    CPLFree(image);
    if (!ok) {
        std::remove(part.c_str());
        return false;
    }
    return finish(part, path, error);
}
