#pragma once
#include "CGridFilter.h"

#include <algorithm>

// Base of the moving filters: a run of neighbouring traces at the same sample,
// 2 × index + 3 traces long.
class CMovingFilter : public CFilter {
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

