#pragma once
#include "CGridFilter.h"

// "Median": grid median of the clipped square neighbourhood.
class CMedianFilter : public CGridFilter {
public:
    const char* GetName() const override { return "Median"; }
    int GetId() const override { return 5; }
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
};
