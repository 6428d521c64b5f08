#pragma once
#include "CFilter.h"

// "Threshold": zeroes every sample whose magnitude does not exceed the level.
class CThresholdFilter : public CFilter {
public:
    const char* GetName() const override { return "Threshold"; }
    int GetId() const override { return 12; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;
    bool PerTrace() const override { return true; }

    float level = 10.0f;
};
