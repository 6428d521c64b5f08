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

// How far a trace reaches in the mosaic: half a channel spacing across the
// track, and half the distance between traces along it (capped at a channel
// spacing), so that a regular array fills its own swath without holes while
// a gap between two swaths wider than a channel spacing stays empty.
double SliceReach(const PlanGeoref& georef);

// An opened stored profile's geometry (its own .cfa and .cfb beside the data)
// and positions, placed in `crs` (decided by the profile when None).
PlanGeoref SliceGeorefOf(const CProfileSet& set, const ArrayGeometrySettings& geometry, const WheelLine& wheel,
                         PlanCrs& crs);

// A profile's strip on the ground: the outermost channels' midpoints along
// it, every few traces, for drawing and for finding a trace by its place.
struct SliceSwath {
    std::string name;
    std::string channelFile;
    std::vector<int> traces; // trace numbers of the samples below
    std::vector<PlanPoint> centre, left, right;
    double halfWidth = 0.0;
};
// The outline of a placed profile up to `lastTrace`, about `samples` points long.
SliceSwath SwathOf(const PlanGeoref& georef, int lastTrace, int samples = 200);

struct SurveySliceResult {
    bool ok = false;
    std::string error;              // why nothing could be sliced
    std::vector<std::string> notes; // profiles left out, and why
    PlanCrs crs;
    std::unique_ptr<SliceMosaic> mosaic;
    std::vector<SliceSwath> swaths;
    int profiles = 0;        // profiles in the mosaic
    long long traceValues = 0; // channel traces placed
    bool cancelled = false;
};

// fraction 0..1 done; false stops the work.
using SliceProgress = std::function<bool(double fraction)>;

SurveySliceResult SliceSurvey(const std::vector<std::string>& channelFiles, const SliceWindow& window,
                              const SliceSettings& settings, const ArrayGeometrySettings& geometry,
                              const SliceProgress& progress = {});
