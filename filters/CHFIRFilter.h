#pragma once
#include "CFilter.h"

// "HFIR": FIR across traces, sample row by sample row, from a start sample.
class CHFIRFilter : public CFilter {
public:
    const char* GetName() const override { return "HFIR"; }
    int GetId() const override { return 13; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;

    int32_t low = 5;
    int32_t high = 15;
    int32_t start = 40;
};
