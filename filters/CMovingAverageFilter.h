#pragma once
#include "CMovingFilter.h"

// "Moving average": each sample minus the mean of the same sample in the neighbouring traces.
class CMovingAverageFilter : public CMovingFilter {
public:
    const char* GetName() const override { return "Moving average"; }
    int GetId() const override { return 6; }
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
};
