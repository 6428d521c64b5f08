/*
 * Supports the export of pick points. It converts a pick's sample to time and depth before placing
 * it on the map, maps point formats to names and extensions, gathers a profile's picks and markers
 * into a PointSet, and writes that set in the chosen format. Failures return false and put a
 * message in the error string.
 */
#include "FormatExport.h"

#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "FileReplace.h"
#include "PickFile.h"
#include "ProfileGeoref.h"
#include "SlicingExport.h"

void PlacePickInProfile(Pick& p, const CProfile& channel, const ProfileGeoref& geo, double velocity)
{
    // Time in ns is sample × frequency steps × calibration × 1000; for example, sample 100 with 2
    // steps and calibration 0.05 gives 100·2·0.05·1000 = 10000.
    p.timeNs = double(p.sample) * double(channel.frequencySteps) * channel.systemCalibration * 1000.0;
    // Depth is half of time × velocity, as for a two-way travel time; 10000 ns at velocity 0.1
    // gives 500.
    p.depthM = p.timeNs * velocity / 2.0;
    PlacePick(p, geo);
}

std::optional<PointFormat> PointFormatNamed(const std::string& name)
{
    // Names must match exactly, in lower case; an unknown name yields nullopt.
    for (PointFormat f : {PointFormat::Csv, PointFormat::GeoJson, PointFormat::Kml, PointFormat::Kmz})
        if (name == PointFormatName(f))
            return f;
    return std::nullopt;
}

const char* PointFormatName(PointFormat f)
{
    switch (f) {
    case PointFormat::Csv: return "csv";
    case PointFormat::GeoJson: return "geojson";
    case PointFormat::Kml: return "kml";
    case PointFormat::Kmz: return "kmz";
    }
    // Reached only for a value outside the enum.
    return "";
}

const char* PointFormatExtension(PointFormat f)
{
    switch (f) {
    case PointFormat::Csv: return ".csv";
    case PointFormat::GeoJson: return ".geojson";
    case PointFormat::Kml: return ".kml";
    case PointFormat::Kmz: return ".kmz";
    }
    return "";
}

bool CollectProfilePoints(PointSet& out, CProfileSet& set, const ProfileGeoref& geo,
                          const std::array<std::string, 10>& markerTexts, std::string& error)
{
    // Markers are read before the picks so that set.markers is current for AddProfilePoints. If
    // the pick file cannot be read, the function returns without adding any points.
    set.ReadMarkerFile();
    PickFile picks;
    if (!picks.read(PickFile::pathOf(set.profileFile("")))) {
        error = picks.error;
        return false;
    }
    AddProfilePoints(out, set.profileName, picks.picks, set.markers.markers(), markerTexts, geo);
    return true;
}

bool WritePointsFile(const PointSet& points, PointFormat f, const std::string& path, const std::string& title,
                     std::string& error)
{
    bool ok = true;
    switch (f) {
    case PointFormat::Csv: ok = writeFileReplacing(path, PointsCsv(points)); break;
    case PointFormat::GeoJson: ok = writeFileReplacing(path, PointsGeoJson(points)); break;
    case PointFormat::Kml: ok = writeFileReplacing(path, PointsKml(points, title)); break;
    // Only the KMZ writer fills error itself; the other writers report only success, so the check
    // below supplies a generic message.
    case PointFormat::Kmz: ok = WriteKmz(path, PointsKml(points, title), error); break;
    }
    if (!ok && error.empty())
        error = "cannot write " + path;
    return ok;
}

ProfileGeoref GeorefOfProfile(const CProfileSet& set, const ChannelOrderTable* fallback,
                              const ArrayGeometrySettings& geometry)
{
    ChannelOrderTable own;
    // order may point at the local own, so it is valid only within this call.
    const ChannelOrderTable* order = ProfileChannelOrder(set, own, fallback);
    return ProfileGeoref::forProfile(set, order, geometry);
}
