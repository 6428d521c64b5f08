#include "CFIRFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"
#include "RunningSums.h"

#include <algorithm>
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
    const int n = info->samples, traces = info->traces;
    const int64_t h1 = high / 2, h2 = low / 2;
    // Traces go through in groups of kLanes, interleaved sample by sample.
    const std::size_t size = static_cast<std::size_t>(n) * kLanes;
    m_x.resize(size);
    m_mean.resize(size);
    m_prefix.resize(size + kLanes);
    double* x = m_x.data();
    double* mean = m_mean.data();
    double* prefix = m_prefix.data();
    for (int t0 = 0; t0 < traces; t0 += kLanes) {
        const int lanes = std::min(kLanes, traces - t0);
        for (int l = 0; l < kLanes; ++l) {
            const float* src = in + static_cast<std::size_t>(t0 + std::min(l, lanes - 1)) * n;
            for (int s = 0; s < n; ++s)
                x[static_cast<std::size_t>(s) * kLanes + l] = src[s];
        }
        ClippedBoxMeanLanes(x, n, h1, mean, prefix);
        for (std::size_t i = 0; i < size; ++i)
            x[i] -= mean[i];
        ClippedBoxMeanLanes(x, n, h2, mean, prefix);
        for (int l = 0; l < lanes; ++l) {
            float* dst = out + static_cast<std::size_t>(t0 + l) * n;
            for (int s = 0; s < n; ++s)
                dst[s] = static_cast<float>(mean[static_cast<std::size_t>(s) * kLanes + l]);
        }
    }
    return true;
}
