#pragma once
#include "CFilter.h"

#include <array>
#include <vector>

// "Custom gain": a gain curve of 32 points spread over the trace, each a
// fraction of the range lower .. upper, interpolated linearly between points.
class CCustomGainFilter : public CFilter {
public:
    static constexpr int kPoints = 32;

    const char* GetName() const override { return "Custom gain"; }
    int GetId() const override { return 3; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;
    bool PerTrace() const override { return true; }

    const std::vector<float>& GainTable(int samples);
    void DropTable() { m_table.clear(); }
    // Gain factor that curve point k stands for.
    double PointGain(int k) const { return lower + (upper - lower) * static_cast<double>(curve[k]); }

    std::array<float, kPoints> curve{};
    float upper = 20.0f;
    float lower = 1.0f;

private:
    std::vector<float> m_table;
};
