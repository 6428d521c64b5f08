/*
 * Subtracts from each sample the mean of the same sample position over the traces within HalfWidth
 * of it, clipped at the block edges; the window advances one trace per output trace.
 */
#include "CMovingAverageFilter.h"

#include "RunningSums.h"

#include <algorithm>

// One running sum per sample position over the trace window.
bool CMovingAverageFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int T = info->traces, n = info->samples;
    CTraceWindowSums window(in, T, n, HalfWidth());
    for (int64_t t = 0; t < T; ++t) {
        if (t > 0)
            window.Next();
        const double* sum = window.Sums();
        // Divides by the traces actually in the window, not by 2 × h + 1.
        const double count = static_cast<double>(window.Count());
        const float* x = in + static_cast<std::size_t>(t) * n;
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            y[s] = static_cast<float>(x[s] - sum[s] / count);
    }
    return true;
}
