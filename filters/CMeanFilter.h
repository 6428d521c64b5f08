#pragma once
#include "CGridFilter.h"

// "Average": grid mean of the clipped square neighbourhood.
class CMeanFilter : public CGridFilter {
public:
    const char* GetName() const override { return "Average"; }
    int GetId() const override { return 4; }
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
};
