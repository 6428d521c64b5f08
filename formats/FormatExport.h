#pragma once
// The steps `delva export --format` and the window program's File menu share:
// a pick's time, depth and place, one stored profile's SEG-Y file, its picks
// and markers gathered as points, and the points written as CSV, GeoJSON, KML
// or KMZ. Messages are the operator's; no step prints.
#include "PointExport.h"
#include "SegyExport.h"

#include <array>
#include <optional>
#include <string>

class CProfile;
class CProfileSet;
class ChannelOrderTable;
struct ArrayGeometrySettings;
class ProfileGeoref;

// Time from the sample and the channel's sample interval, depth at
// `velocity` metres per nanosecond, coordinates of the channel's midpoint.
void PlacePickInProfile(Pick& p, const CProfile& channel, const ProfileGeoref& geo, double velocity);

enum class PointFormat { Csv, GeoJson, Kml, Kmz };
// "csv", "geojson", "kml", "kmz".
std::optional<PointFormat> PointFormatNamed(const std::string& name);
const char* PointFormatName(PointFormat f);
// ".csv", ".geojson", ".kml", ".kmz".
const char* PointFormatExtension(PointFormat f);

// Reads the profile's markers and PROFILE.picks.csv into `out`. False with
// `error` when the picks file cannot be read.
bool CollectProfilePoints(PointSet& out, CProfileSet& set, const ProfileGeoref& geo,
                          const std::array<std::string, 10>& markerTexts, std::string& error);

// Writes `path` whole (replace-and-rename). False with `error`.
bool WritePointsFile(const PointSet& points, PointFormat f, const std::string& path, const std::string& title,
                     std::string& error);

// The georeference of a stored profile with the order it was measured with
// (its PROFILE.cfb, else `fallback`) and the operator's array geometry.
ProfileGeoref GeorefOfProfile(const CProfileSet& set, const ChannelOrderTable* fallback,
                              const ArrayGeometrySettings& geometry);
