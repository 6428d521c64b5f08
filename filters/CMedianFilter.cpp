#include "CMedianFilter.h"

#include "RunningSums.h"

#include <algorithm>

// For each output trace the window's values are kept in one ascending array
// that slides along the samples: the leaving sample column is taken out and
// the entering one inserted.
bool CMedianFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int T = info->traces, n = info->samples;
    const int64_t h = HalfWidth();
    CSortedWindow window;
    auto column = [&](int64_t t0, int64_t t1, int64_t s, bool add) {
        for (int64_t t = t0; t <= t1; ++t) {
            const float v = in[static_cast<std::size_t>(t) * n + s];
            if (add)
                window.Insert(v);
            else
                window.Remove(v);
        }
    };
    for (int64_t t = 0; t < T; ++t) {
        const int64_t t0 = std::max<int64_t>(0, t - h), t1 = std::min<int64_t>(T - 1, t + h);
        window.Clear();
        for (int64_t s = 0; s <= std::min<int64_t>(h, n - 1); ++s)
            column(t0, t1, s, true);
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int64_t s = 0; s < n; ++s) {
            if (s > 0) {
                if (s - h - 1 >= 0)
                    column(t0, t1, s - h - 1, false);
                if (s + h < n)
                    column(t0, t1, s + h, true);
            }
            y[s] = window.Median();
        }
    }
    return true;
}
