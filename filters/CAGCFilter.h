#pragma once
#include "CFilter.h"

#include <vector>

// "AGC": divides each sample by the mean magnitude around it and scales.
class CAGCFilter : public CFilter {
public:
    const char* GetName() const override { return "AGC"; }
    int GetId() const override { return 10; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;
    bool PerTrace() const override { return true; }

    int32_t scale = 5000;
    int32_t window = 21;
};
