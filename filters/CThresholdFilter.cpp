/*
 * Keeps the level as a float that the dialog sets within 0 .. 100000 and the file stores as an
 * integer LEVEL line, and zeroes each sample whose magnitude is at most the level.
 */
#include "CThresholdFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

#include <cmath>
#include <limits>

bool CThresholdFilter::Load(CLineReader& in)
{
    int32_t v = static_cast<int32_t>(level);
    if (!in.ReadInt("LEVEL", v))
        return false;
    level = static_cast<float>(v);
    return true;
}

bool CThresholdFilter::Save(CLineWriter& out) const
{
    // The file holds an integer: truncate toward zero, within int32.
    double v = std::trunc(static_cast<double>(level));
    // The negated test also sends NaN to the upper bound; e.g. a level of 12.7 is saved as 12.
    if (!(v < 2147483647.0))
        v = 2147483647.0;
    if (v < -2147483648.0)
        v = -2147483648.0;
    return out.Int("LEVEL", static_cast<int32_t>(v));
}

void CThresholdFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 1);
    Param(&p[0], "Threshold", FILTERPARAM_REAL, &level, nullptr, &SetInRange<&CThresholdFilter::level, 0, 100000>);
}

bool CThresholdFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    const std::size_t n = BlockValues(info);
    const float l = level;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = std::fabs(in[i]) <= l ? 0.0f : in[i];
    return true;
}
