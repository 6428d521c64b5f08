#pragma once
#include "filters.h"

#include <string>

// Fills a MeasureInfo from a profile header (".rad"); true when every
// required keyword was found in order. Fields read before a failure keep
// their new values.
bool ReadMeasureInfo(MeasureInfo& info, const std::string& path);
