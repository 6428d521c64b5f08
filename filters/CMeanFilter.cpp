#include "CMeanFilter.h"

#include "RunningSums.h"

#include <algorithm>
#include <vector>

// Column sums over the trace window are kept running as the output trace
// moves; along the samples a prefix sum gives each window sum.
bool CMeanFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int T = info->traces, n = info->samples;
    const int64_t h = HalfWidth();
    CTraceWindowSums window(in, T, n, h);
    std::vector<double> prefix(static_cast<std::size_t>(n) + 1);
    for (int64_t t = 0; t < T; ++t) {
        if (t > 0)
            window.Next();
        const double* col = window.Sums();
        const int64_t traceCount = window.Count();
        prefix[0] = 0.0;
        for (int s = 0; s < n; ++s)
            prefix[s + 1] = prefix[s] + col[s];
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int64_t s = 0; s < n; ++s) {
            const int64_t a = std::max<int64_t>(0, s - h);
            const int64_t b = std::min<int64_t>(n - 1, s + h);
            y[s] = static_cast<float>((prefix[b + 1] - prefix[a]) / static_cast<double>((b - a + 1) * traceCount));
        }
    }
    return true;
}
