#include "CFIRFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"
#include "RunningSums.h"

#include <vector>

namespace {
CFIRFilter* Self(void* owner)
{
    return static_cast<CFIRFilter*>(static_cast<CFilter*>(owner));
}
int SetLow(void* owner, const void* value)
{
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 500))
        return 0;
    Self(owner)->low = v;
    return 1;
}
int SetHigh(void* owner, const void* value)
{
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 500))
        return 0;
    Self(owner)->high = v;
    return 1;
}
} // namespace

bool CFIRFilter::Load(CLineReader& in)
{
    return in.ReadInt("LOW", low) && in.ReadInt("HIGH", high);
}

bool CFIRFilter::Save(CLineWriter& out) const
{
    out.Int("LOW", low);
    return out.Int("HIGH", high);
}

void CFIRFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 2);
    Param(&p[0], "Low", FILTERPARAM_INT, &low, nullptr, &SetLow);
    Param(&p[1], "High", FILTERPARAM_INT, &high, nullptr, &SetHigh);
}

bool CFIRFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int n = info->samples;
    const int64_t h1 = high / 2, h2 = low / 2;
    std::vector<double> x(n), mean(n), prefix;
    for (int t = 0; t < info->traces; ++t) {
        const float* src = in + static_cast<std::size_t>(t) * n;
        float* dst = out + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            x[s] = src[s];
        ClippedBoxMean(x.data(), n, h1, mean.data(), prefix);
        for (int s = 0; s < n; ++s)
            x[s] -= mean[s];
        ClippedBoxMean(x.data(), n, h2, mean.data(), prefix);
        for (int s = 0; s < n; ++s)
            dst[s] = static_cast<float>(mean[s]);
    }
    return true;
}
