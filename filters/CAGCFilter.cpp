#include "CAGCFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

#include <algorithm>
#include <cmath>

namespace {
CAGCFilter* Self(void* owner)
{
    return static_cast<CAGCFilter*>(static_cast<CFilter*>(owner));
}
int SetScale(void* owner, const void* value)
{
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 10000))
        return 0;
    Self(owner)->scale = v;
    return 1;
}
int SetWindow(void* owner, const void* value)
{
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 500))
        return 0;
    Self(owner)->window = v;
    return 1;
}
} // namespace

bool CAGCFilter::Load(CLineReader& in)
{
    return in.ReadInt("SCALE", scale) && in.ReadInt("WINDOW", window);
}

bool CAGCFilter::Save(CLineWriter& out) const
{
    out.Int("SCALE", scale);
    return out.Int("WINDOW", window);
}

void CAGCFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 2);
    Param(&p[0], "Scale", FILTERPARAM_INT, &scale, nullptr, &SetScale);
    Param(&p[1], "Window", FILTERPARAM_INT, &window, nullptr, &SetWindow);
}

// The window is always cut to the trace, so a window longer than the trace
// averages over the part of it that lies inside (the whole trace at most).
// The lower floor applies to the first h + 1 samples, where the window grows.
bool CAGCFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int n = info->samples;
    const int64_t h = std::max<int64_t>(0, window / 2);
    std::vector<double> prefix(static_cast<std::size_t>(n) + 1);
    const double sc = scale;
    for (int t = 0; t < info->traces; ++t) {
        const float* x = in + static_cast<std::size_t>(t) * n;
        float* y = out + static_cast<std::size_t>(t) * n;
        prefix[0] = 0.0;
        for (int s = 0; s < n; ++s)
            prefix[s + 1] = prefix[s] + std::fabs(static_cast<double>(x[s]));
        for (int64_t s = 0; s < n; ++s) {
            const int64_t a = std::max<int64_t>(0, s - h);
            const int64_t b = std::min<int64_t>(n - 1, s + h);
            const double m = (prefix[b + 1] - prefix[a]) / static_cast<double>(b - a + 1);
            const double floor = s <= h ? 0.0005 : 0.005;
            y[s] = static_cast<float>(sc * x[s] / std::max(m, floor));
        }
    }
    return true;
}
