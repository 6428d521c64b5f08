#pragma once
#include "CFilter.h"

// "DC adjustment": subtracts from each trace the mean of a window of its samples.
class CDCFilter : public CFilter {
public:
    const char* GetName() const override { return "DC adjustment"; }
    int GetId() const override { return 1; }
    bool Load(CLineReader& in) override;
    bool Save(CLineWriter& out) const override;
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
    void GetInfo(FilterInfo* info) override;
    bool PerTrace() const override { return true; }

    // The window [a, b) used on traces of n samples (end 0 = automatic).
    void Window(int n, int& a, int& b) const;
    static void AutoWindow(int n, int& a, int& b);

    int32_t start = 0;
    int32_t end = 0;
};
