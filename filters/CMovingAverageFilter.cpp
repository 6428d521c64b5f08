#include "CMovingAverageFilter.h"

#include <algorithm>
#include <vector>

// One running sum per sample position over the trace window.
bool CMovingAverageFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int T = info->traces, n = info->samples;
    const int64_t h = HalfWidth();
    std::vector<double> sum(n, 0.0);
    auto addTrace = [&](int64_t t, double sign) {
        const float* x = in + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            sum[s] += sign * x[s];
    };
    for (int64_t t = 0; t <= std::min<int64_t>(h, T - 1); ++t)
        addTrace(t, 1.0);
    for (int64_t t = 0; t < T; ++t) {
        if (t > 0) {
            if (t + h < T)
                addTrace(t + h, 1.0);
            if (t - h - 1 >= 0)
                addTrace(t - h - 1, -1.0);
        }
        const double count = static_cast<double>(std::min<int64_t>(T - 1, t + h) - std::max<int64_t>(0, t - h) + 1);
        const float* x = in + static_cast<std::size_t>(t) * n;
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            y[s] = static_cast<float>(x[s] - sum[s] / count);
    }
    return true;
}
