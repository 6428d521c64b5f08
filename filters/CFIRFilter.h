#pragma once
#include "CFilter.h"

// "FIR": background removal (trace minus a wide moving mean) followed by a
// lowpass (a narrow moving mean), along each trace.
class CFIRFilter : public CFilter {
public:
    const char* GetName() const override { return "FIR"; }
    int GetId() const override { return 11; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;

    int32_t low = 5;
    int32_t high = 15;
};
