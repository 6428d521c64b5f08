#include "CAGCFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

#include <algorithm>
#include <cmath>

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
    Param(&p[0], "Scale", FILTERPARAM_INT, &scale, nullptr, &SetInRange<&CAGCFilter::scale, 0, 10000>);
    Param(&p[1], "Window", FILTERPARAM_INT, &window, nullptr, &SetInRange<&CAGCFilter::window, 0, 500>);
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
