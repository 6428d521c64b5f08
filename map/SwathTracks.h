#pragma once
// Swath tracks for the map: the project's ".cor" coordinate files, one
// polyline named "Swath" per file.

#include "MapTypes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace swathtracks {

// Reads one ".cor" file: "number date time lat N|S lon E|W height unit
// quality" per line. Lines with a number of 0 or less, lines that do not
// read, and coordinates out of range are left out.
MapPolyline readCorFile(const std::filesystem::path& file);
// Every file in `folder` whose name is the project name followed by any
// text and ".cor", in name order; files without a point give no track.
std::vector<MapPolyline> readProjectTracks(const std::filesystem::path& folder, const std::string& projectName);

} // namespace swathtracks
