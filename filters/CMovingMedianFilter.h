#pragma once
#include "CMovingFilter.h"

// "Moving median": each sample minus the median of the same sample in the neighbouring traces.
class CMovingMedianFilter : public CMovingFilter {
public:
    const char* GetName() const override { return "Moving median"; }
    int GetId() const override { return 7; }
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
};
