#pragma once
#include "CFilter.h"

#include <algorithm>

// Base of the grid filters: a square neighbourhood of traces × samples whose
// side is 2 × index + 3.
class CGridFilter : public CFilter {
public:
    static constexpr int32_t kMaxIndex = 49; // window 101: larger files are clamped
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    void GetInfo(FilterInfo* info) override;
    int32_t HalfWidth() const { return std::max<int32_t>(index, 0) + 1; }

    int32_t index = 0;

protected:
    paramSET m_set{};
};

// Window size read from a file (GRID line) to a size index, and back.
int32_t GridSizeToIndex(int32_t size, int32_t maxIndex);
inline int32_t GridIndexToSize(int32_t index) { return 2 * index + 3; }
