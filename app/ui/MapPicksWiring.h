#pragma once
// The project's picks for the map: those with geographic coordinates, from
// every profile's picks file in the project folder.

#include "MapPicks.h"

#include <filesystem>
#include <string>
#include <vector>

std::vector<MapPick> ProjectMapPicks(const std::filesystem::path& folder, const std::string& projectName);
