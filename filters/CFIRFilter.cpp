#include "CFIRFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
CFIRFilter* Self(void* owner)
{
    return static_cast<CFIRFilter*>(static_cast<CFilter*>(owner));
}
int SetLow(void* owner, const void* value)
{
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 500))
        return 0;
    Self(owner)->low = v;
    return 1;
}
int SetHigh(void* owner, const void* value)
{
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 500))
        return 0;
    Self(owner)->high = v;
    return 1;
}
} // namespace

bool CFIRFilter::Load(CLineReader& in)
{
    return in.ReadInt("LOW", low) && in.ReadInt("HIGH", high);
}

bool CFIRFilter::Save(CLineWriter& out) const
{
    out.Int("LOW", low);
    return out.Int("HIGH", high);
}

void CFIRFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 2);
    Param(&p[0], "Low", FILTERPARAM_INT, &low, nullptr, &SetLow);
    Param(&p[1], "High", FILTERPARAM_INT, &high, nullptr, &SetHigh);
}

namespace {
// Traces filtered side by side: the running sums of kFirLanes traces form
// independent chains that the compiler keeps in vector registers.
constexpr int kFirLanes = 8;

// Calls f(t, a, b, inv) for every position t of a sequence of n values with
// the window [t-h, t+h] cut to [a, b] and inv = 1 / (b - a + 1). The full
// windows of the middle get no clipping arithmetic.
template <typename F>
inline void ForEachWindow(int n, int64_t h, F&& f)
{
    if (h < 0)
        h = 0;
    const int64_t midBegin = std::min<int64_t>(h, n), midEnd = std::max<int64_t>(midBegin, n - h);
    auto edge = [&](int64_t t) {
        const int64_t a = std::max<int64_t>(0, t - h);
        const int64_t b = std::min<int64_t>(n - 1, t + h);
        f(t, a, b, 1.0 / static_cast<double>(b - a + 1));
    };
    for (int64_t t = 0; t < midBegin; ++t)
        edge(t);
    const double inv = 1.0 / static_cast<double>(2 * h + 1);
    for (int64_t t = midBegin; t < midEnd; ++t)
        f(t, t - h, t + h, inv);
    for (int64_t t = midEnd; t < n; ++t)
        edge(t);
}
} // namespace

bool CFIRFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int n = info->samples, traces = info->traces;
    const int64_t h1 = high / 2, h2 = low / 2;
    constexpr int L = kFirLanes;
    // Prefix sums in double of the trace and of the trace minus its wide
    // mean, value t of lane l at [t * L + l]; three passes per group, each
    // reading the traces in place instead of copying them in and out.
    const std::size_t size = (static_cast<std::size_t>(n) + 1) * L;
    m_p1.resize(size);
    m_p2.resize(size);
    double* p1 = m_p1.data();
    double* p2 = m_p2.data();
    for (int t0 = 0; t0 < traces; t0 += L) {
        const int lanes = std::min(L, traces - t0);
        // Missing lanes of the last group repeat its last trace.
        const float* src[L];
        for (int l = 0; l < L; ++l)
            src[l] = in + static_cast<std::size_t>(t0 + std::min(l, lanes - 1)) * n;
        for (int l = 0; l < L; ++l)
            p1[l] = p2[l] = 0.0;
        for (int s = 0; s < n; ++s) {
            double* q = p1 + static_cast<std::size_t>(s) * L;
            for (int l = 0; l < L; ++l)
                q[L + l] = q[l] + static_cast<double>(src[l][s]);
        }
        ForEachWindow(n, h1, [&](int64_t t, int64_t a, int64_t b, double inv) {
            const double* hi = p1 + (b + 1) * L;
            const double* lo = p1 + a * L;
            double* q = p2 + t * L;
            for (int l = 0; l < L; ++l) {
                const double mean = (hi[l] - lo[l]) * inv;
                q[L + l] = q[l] + (static_cast<double>(src[l][t]) - mean);
            }
        });
        float* dst[L];
        float scratch[L];
        for (int l = 0; l < L; ++l)
            dst[l] = l < lanes ? out + static_cast<std::size_t>(t0 + l) * n : nullptr;
        ForEachWindow(n, h2, [&](int64_t t, int64_t a, int64_t b, double inv) {
            const double* hi = p2 + (b + 1) * L;
            const double* lo = p2 + a * L;
            for (int l = 0; l < L; ++l)
                scratch[l] = static_cast<float>((hi[l] - lo[l]) * inv);
            for (int l = 0; l < lanes; ++l)
                dst[l][t] = scratch[l];
        });
    }
    return true;
}
