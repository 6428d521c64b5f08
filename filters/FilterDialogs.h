#pragma once
#include <cstdint>

class CFilter;

// Runs the settings dialog of a filter (modal, parent a QWidget* or null);
// true after OK. Uses the current preview state as preview material.
bool RunFilterSettingsDialog(CFilter& filter, void* parent);

class FilterList;
struct MeasureInfo;

// Runs the filter manager on working (a copy of the caller's list) with data
// as preview material; true after OK.
bool RunFilterManagerDialog(FilterList& working, void* parent, const int16_t* data, const MeasureInfo& info);
