#pragma once
// "gps_local.csc": the centre of the local coordinate system, written once by
// the program and never changed by it afterwards.
//   line 1: "GPS: Center of the Local Coordinate System"
//   line 2: latitude longitude altitude, 11 decimals each, no line break

#include "GpsState.h"

#include <string>

namespace localcentre {

constexpr const char* kFileName = "gps_local.csc";
constexpr const char* kHeader = "GPS: Center of the Local Coordinate System\n";

// Reads the file into `c`; values the file does not hold stay as they were.
// False when the file does not exist or cannot be read.
bool Read(const std::string& path, LocalCentre& c);

enum class CreateResult { Written, AlreadyExists, NothingToWrite, CannotCreate };
// Creates the file for a centre not yet written. An existing file is left
// untouched; a centre of 0, 0, 0 leaves no file behind.
CreateResult Create(const std::string& path, const LocalCentre& c);

std::string Format(const LocalCentre& c);

} // namespace localcentre
