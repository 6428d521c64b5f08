#pragma once
// A slice in the formats GIS users open: a float32 GeoTIFF with its
// coordinate system and nodata value, a PNG with a world file (.pgw), and a
// KMZ ground overlay for a virtual globe. Each file is written under a
// temporary name and renamed when complete, so an interrupted export leaves
// no half file behind.

#include "PlanGeoref.h"
#include "SliceColours.h"
#include "SliceMosaic.h"

#include <string>

inline constexpr float kSliceNoData = -9999.0f;

bool WriteSliceGeoTiff(const std::string& path, const SliceRaster& raster, const PlanCrs& crs, std::string& error);

// PATH.png and beside it the world file (PATH with ".pgw") and, for a known
// coordinate system, its ".prj".
bool WriteSlicePng(const std::string& path, const SliceRaster& raster, const PlanCrs& crs, SliceScale scale,
                   std::string& error);
// The world file name of an image: "x.png" -> "x.pgw".
std::string WorldFileOf(const std::string& imagePath);

// Needs geographic positions (UTM); a local system has no place on the globe.
bool WriteSliceKmz(const std::string& path, const SliceRaster& raster, const PlanCrs& crs, SliceScale scale,
                   const std::string& name, std::string& error);

// The coordinate system's WKT as GDAL writes it (empty for none).
std::string SliceCrsWkt(const PlanCrs& crs);
