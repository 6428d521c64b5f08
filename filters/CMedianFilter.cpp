#include "CMedianFilter.h"

#include "RunningSums.h"

#include <algorithm>
#include <vector>

// For each output trace the window's values are kept in one ascending array
// that slides along the samples: the leaving sample column is taken out and
// the entering one merged in, in one pass over the array.
bool CMedianFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int T = info->traces, n = info->samples;
    const int64_t h = HalfWidth();
    CSortedWindow window;
    std::vector<float> leaving, entering;
    // A NaN has no place in an ordering; it counts as 0.
    auto value = [&](int64_t t, int64_t s) {
        const float v = in[static_cast<std::size_t>(t) * n + s];
        return v == v ? v : 0.0f;
    };
    auto column = [&](int64_t t0, int64_t t1, int64_t s, std::vector<float>& out) {
        out.clear();
        for (int64_t t = t0; t <= t1; ++t)
            out.push_back(value(t, s));
        std::sort(out.begin(), out.end());
    };
    for (int64_t t = 0; t < T; ++t) {
        const int64_t t0 = std::max<int64_t>(0, t - h), t1 = std::min<int64_t>(T - 1, t + h);
        window.Clear();
        for (int64_t s = 0; s <= std::min<int64_t>(h, n - 1); ++s)
            for (int64_t u = t0; u <= t1; ++u)
                window.Insert(value(u, s));
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int64_t s = 0; s < n; ++s) {
            if (s > 0) {
                leaving.clear();
                entering.clear();
                if (s - h - 1 >= 0)
                    column(t0, t1, s - h - 1, leaving);
                if (s + h < n)
                    column(t0, t1, s + h, entering);
                window.Replace(leaving, entering);
            }
            y[s] = window.Median();
        }
    }
    return true;
}
