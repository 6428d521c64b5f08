#pragma once
#include "filters.h"

#include <vector>

// The preview material of the open settings dialog: the caller's traces after
// the enabled filters before the edited one (input), scratch output, and the
// record describing them. Exists only while a settings dialog runs.
struct PreviewState {
    std::vector<float> input;
    std::vector<float> output;
    MeasureInfo info{};
    bool active = false;
};

PreviewState& ThePreviewState();

class FilterList;

// Prepares the preview state for editing filter index of list, runs the
// filter's settings dialog and clears the state again. Result of the dialog.
bool EditFilterWithPreview(FilterList& list, int index, void* parent, const int16_t* data,
                           const MeasureInfo& info);
