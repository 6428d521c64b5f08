/*
 * Subtracts from every trace the mean of its samples in a window [a, b), taken from start and end
 * or, when end is 0, from the last fifth of the trace. Window fits the window to the trace length,
 * then SubtractWindowMean, built both plain and for AVX2, sums eight traces at a time in double
 * and subtracts. The setters keep start <= end.
 */
#include "CDCFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"
#include "CpuDispatch.h"

#include <algorithm>

namespace {
int SetStart(void* owner, const void* value)
{
    auto* f = static_cast<CDCFilter*>(static_cast<CFilter*>(owner));
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 4096))
        return 0;
    f->start = v;
    // Raising start above end pulls end up with it.
    f->end = std::max(f->end, f->start);
    return 1;
}
int SetEnd(void* owner, const void* value)
{
    auto* f = static_cast<CDCFilter*>(static_cast<CFilter*>(owner));
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 4096))
        return 0;
    f->end = v;
    f->start = std::min(f->start, f->end);
    return 1;
}

// Built for AVX2 too. Each window sum stays one chain in sample order, so
// both versions give the same values; eight traces are summed side by side so
// that the chains overlap instead of waiting on each other's additions.
FILTERS_INLINE_BODY void SubtractWindowMeanBody(const float* in, float* out, int n, int traces, int a, int b)
{
    constexpr int kGroup = 8;
    for (int t0 = 0; t0 < traces; t0 += kGroup) {
        // count is the number of real traces in this group; lanes past it repeat the group's last
        // trace so the eight-wide loop reads valid memory, and only count outputs are written.
        const int count = std::min(kGroup, traces - t0);
        const float* x[kGroup];
        for (int l = 0; l < kGroup; ++l)
            x[l] = in + static_cast<std::size_t>(t0 + std::min(l, count - 1)) * n;
        double sum[kGroup] = {};
        for (int s = a; s < b; ++s)
            for (int l = 0; l < kGroup; ++l)
                sum[l] += x[l][s];
        for (int l = 0; l < count; ++l) {
            // An empty window subtracts nothing.
            const float m = a < b ? static_cast<float>(sum[l] / (b - a)) : 0.0f;
            const float* xi = x[l];
            float* y = out + static_cast<std::size_t>(t0 + l) * n;
            for (int s = 0; s < n; ++s)
                y[s] = xi[s] - m;
        }
    }
}
FILTERS_CPU_CLONES(SubtractWindowMean, SubtractWindowMeanBody,
                   (const float* in, float* out, int n, int traces, int a, int b),
                   (in, out, n, traces, a, b))
} // namespace

bool CDCFilter::Load(CLineReader& in)
{
    return in.ReadInt("START", start) && in.ReadInt("END", end);
}

bool CDCFilter::Save(CLineWriter& out) const
{
    out.Int("START", start);
    return out.Int("END", end);
}

void CDCFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 2);
    Param(&p[0], "Start sample", FILTERPARAM_INT, &start, nullptr, &SetStart);
    Param(&p[1], "End sample", FILTERPARAM_INT, &end, nullptr, &SetEnd);
}

void CDCFilter::AutoWindow(int n, int& a, int& b)
{
    // With n = 100 the window is [80, 99), leaving out the last sample since b is exclusive; for n
    // = 1, a comes out as -1 and Window raises it to 0, giving [0, 0), an empty window.
    a = static_cast<int>(std::min(0.8 * n, static_cast<double>(n - 2)));
    b = n - 1;
}

void CDCFilter::Window(int n, int& a, int& b) const
{
    if (end == 0) {
        AutoWindow(n, a, b);
    } else {
        // With n = 100, start 10 and end 500 give [10, 99).
        a = std::min(start, n - 2);
        b = std::min(end, n - 1);
    }
    // For traces shorter than two samples, n - 2 is negative.
    a = std::max(a, 0);
}

bool CDCFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int n = info->samples;
    int a = 0, b = 0;
    Window(n, a, b);
    SubtractWindowMean(in, out, n, info->traces, a, b);
    return true;
}
