#pragma once
#include "CFilter.h"

#include <vector>

// "Time gain": multiplies each sample by a gain that grows with time after start.
class CTimeGainFilter : public CFilter {
public:
    const char* GetName() const override { return "Time gain"; }
    int GetId() const override { return 2; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;
    bool PerTrace() const override { return true; }

    // The gain per sample for this record; rebuilt when samples or frequency change.
    const std::vector<float>& GainTable(const MeasureInfo& info);
    void DropTable() { m_table.clear(); }

    int32_t start = 0;
    float linear = 1.0f;
    float exponent = 1.0f;

private:
    std::vector<float> m_table;
    double m_tableFrequency = 0.0;
};
