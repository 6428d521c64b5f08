/*
 * Subtracts from each sample the median of the same sample position over the traces within
 * HalfWidth of it, clipped at the block edges. One sorted window per sample position is first
 * filled with traces 0 .. h; each later step adds the entering trace and removes the leaving one.
 */
#include "CMovingMedianFilter.h"

#include "RunningSums.h"

#include <algorithm>
#include <vector>

// One ascending array per sample position, updated as the trace window moves.
bool CMovingMedianFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int T = info->traces, n = info->samples;
    const int64_t h = HalfWidth();
    std::vector<CSortedWindow> windows(n);
    for (auto& w : windows)
        w.Reserve(static_cast<std::size_t>(std::min<int64_t>(2 * h + 1, T)));
    auto trace = [&](int64_t t, bool add) {
        const float* x = in + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s) {
            const float v = x[s] == x[s] ? x[s] : 0.0f; // a NaN has no place in an ordering
            if (add)
                windows[s].Insert(v);
            else
                windows[s].Remove(v);
        }
    };
    for (int64_t t = 0; t <= std::min<int64_t>(h, T - 1); ++t)
        trace(t, true);
    for (int64_t t = 0; t < T; ++t) {
        if (t > 0) {
            if (t + h < T)
                trace(t + h, true);
            // With h = 1, step t = 1 only adds trace 2; from t = 2 on, trace t - 2 leaves, so the
            // window holds traces t - 1 .. t + 1.
            if (t - h - 1 >= 0)
                trace(t - h - 1, false);
        }
        const float* x = in + static_cast<std::size_t>(t) * n;
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            y[s] = x[s] - windows[s].Median();
    }
    return true;
}
