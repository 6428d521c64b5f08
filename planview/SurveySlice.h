#pragma once
// A slice of stored profiles: every profile of a project (or one profile)
// read from its trace files into one mosaic. Only reads.

#include "ArrayGeometry.h"
#include "PlanGeoref.h"
#include "SliceMosaic.h"
#include "SliceSettings.h"
#include "TraceSlice.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CProfileSet;

// The channel files (FOLDER/PROFILE_A000.rd3) of a project's profiles, or of
// the one profile a path names (any channel's .rd3 or .rad, or FOLDER/PROFILE).
// False with a reason when a project cannot be read.
bool SliceProfilesOf(const std::string& path, std::vector<std::string>& channelFiles, std::string& error);

// The distance between neighbouring channels across the array: the median of
// the gaps between their midpoints; the element spacing when there are fewer
// than two places.
double ChannelSpacing(const ArrayGeometry& geometry);

// An opened stored profile's geometry (its own .cfa and .cfb beside the data)
// and positions, placed in `crs` (decided by the profile when None).
PlanGeoref SliceGeorefOf(const CProfileSet& set, const ArrayGeometrySettings& geometry, const WheelLine& wheel,
                         PlanCrs& crs);

struct SurveySliceResult {
    bool ok = false;
    std::string error;              // why nothing could be sliced
    std::vector<std::string> notes; // profiles left out, and why
    PlanCrs crs;
    std::unique_ptr<SliceMosaic> mosaic;
    int profiles = 0;        // profiles in the mosaic
    long long traceValues = 0; // channel traces placed
    bool cancelled = false;
};

// fraction 0..1 done; false stops the work.
using SliceProgress = std::function<bool(double fraction)>;

SurveySliceResult SliceSurvey(const std::vector<std::string>& channelFiles, const SliceWindow& window,
                              const SliceSettings& settings, const ArrayGeometrySettings& geometry,
                              const SliceProgress& progress = {});
