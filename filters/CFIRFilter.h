#pragma once
#include "CFilter.h"

#include <vector>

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
    bool PerTrace() const override { return true; }

    int32_t low = 5;
    int32_t high = 15;

protected:
    // Work rows kept between calls: the list may call Apply once per few traces.
    std::vector<float> m_x;
    std::vector<double> m_p1, m_p2;
};
