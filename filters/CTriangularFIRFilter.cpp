/*
 * For each trace, removes the clipped triangular mean over n1 samples, taken from the high
 * setting, then smooths the remainder with the triangular mean over n2 samples, taken from the low
 * setting, all in double precision.
 */
#include "CTriangularFIRFilter.h"

#include "RunningSums.h"

#include <vector>

bool CTriangularFIRFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int n = info->samples;
    // E.g. high 10 gives n1 = 6, and low 3 gives n2 = 2.
    const int64_t n1 = static_cast<int64_t>(high / 2) + 1, n2 = static_cast<int64_t>(low / 2) + 1;
    std::vector<double> x(n), y(n), mean(n), p0, p1, w1, w2;
    // The weights depend only on n and the width, so they are built once per block.
    TriangularInverseWeights(n, n1, w1);
    TriangularInverseWeights(n, n2, w2);
    for (int t = 0; t < info->traces; ++t) {
        const float* src = in + static_cast<std::size_t>(t) * n;
        float* dst = out + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            x[s] = src[s];
        ClippedTriangularMean(x.data(), n, n1, w1.data(), mean.data(), p0, p1);
        for (int s = 0; s < n; ++s)
            y[s] = x[s] - mean[s];
        ClippedTriangularMean(y.data(), n, n2, w2.data(), mean.data(), p0, p1);
        for (int s = 0; s < n; ++s)
            dst[s] = static_cast<float>(mean[s]);
    }
    return true;
}
