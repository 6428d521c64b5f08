#pragma once
// "FCODES.TXT": the feature codes offered for points and for lines.
//
//   # Points            section header (upper-cased: POINTS, else LINES)
//   1 Manhole           code, blank or tab, name
//   anything else       ignored
//
// A code line without a blank or tab ends the reading.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct FeatureCode {
    int code = 0;
    std::string name;
};

struct FeatureCodes {
    std::vector<FeatureCode> points;
    std::vector<FeatureCode> lines;
};

FeatureCodes parseFeatureCodes(std::string_view text);
// Both lists empty when the file cannot be read.
FeatureCodes readFeatureCodes(const std::filesystem::path& file);
