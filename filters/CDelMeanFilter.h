#pragma once
#include "CFilter.h"

// "Delete mean trace": subtracts the mean trace of a range of traces (or of
// the whole block) from every trace of the block.
class CDelMeanFilter : public CFilter {
public:
    const char* GetName() const override { return "Delete mean trace"; }
    int GetId() const override { return 8; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;

    // The averaged traces [b, c) of a block of n traces.
    void Range(int n, int64_t& b, int64_t& c) const;

    int32_t first = 0;
    int32_t last = 0;
    int32_t entire = 1;
};
