#pragma once
#include "CFIRFilter.h"

// "Triangular FIR": as FIR with triangular instead of box weights.
class CTriangularFIRFilter : public CFIRFilter {
public:
    const char* GetName() const override { return "Triangular FIR"; }
    int GetId() const override { return 14; }
    bool Apply(const float* in, float* out, const MeasureInfo* info) override;
};
