#pragma once
#include "filters.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CFilter;

// The object behind a list handle: filters in the order of application and
// the file the list was last loaded from or saved to.
class FilterList {
public:
    FilterList() = default;
    FilterList(const FilterList&) = delete;
    FilterList& operator=(const FilterList&) = delete;
    ~FilterList();

    // A list of clones of other's filters, with its file name.
    static std::unique_ptr<FilterList> CopyOf(const FilterList& other);
    // Replaces the filters and file name by clones of other's.
    void ReplaceBy(const FilterList& other);

    bool Load(const std::string& path);
    // An empty path optional means: the file name of the list.
    bool Save(const std::optional<std::string>& path);
    bool Apply(const int16_t* in, int16_t* out, const MeasureInfo& info);

    std::vector<std::unique_ptr<CFilter>> filters;
    std::optional<std::string> fileName;

    static constexpr int kTracesPerChunk = 8;

private:
    std::vector<float> m_a, m_b; // kept between calls: the radargram applies per block
};

// Final conversion of a filtered value: clamps to the 16-bit range and
// truncates toward zero; a NaN becomes 0.
int16_t ToSample(float v);
// The same on n values, and the widening of n samples to float.
void ToSamples(const float* in, int16_t* out, std::size_t n);
void FromSamples(const int16_t* in, float* out, std::size_t n);
