#include "CFIRFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"
#include "CpuDispatch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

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
    Param(&p[0], "Low", FILTERPARAM_INT, &low, nullptr, &SetInRange<&CFIRFilter::low, 0, 500>);
    Param(&p[1], "High", FILTERPARAM_INT, &high, nullptr, &SetInRange<&CFIRFilter::high, 0, 500>);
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

// rows[l][s] -> x[s * kFirLanes + l] for s < n.
void Interleave(const float* const* rows, int n, float* x)
{
    int s = 0;
#if defined(__SSE2__)
    for (; s + 4 <= n; s += 4)
        for (int l = 0; l < kFirLanes; l += 4) {
            __m128 r0 = _mm_loadu_ps(rows[l] + s), r1 = _mm_loadu_ps(rows[l + 1] + s);
            __m128 r2 = _mm_loadu_ps(rows[l + 2] + s), r3 = _mm_loadu_ps(rows[l + 3] + s);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float* q = x + static_cast<std::size_t>(s) * kFirLanes + l;
            _mm_storeu_ps(q, r0);
            _mm_storeu_ps(q + kFirLanes, r1);
            _mm_storeu_ps(q + 2 * kFirLanes, r2);
            _mm_storeu_ps(q + 3 * kFirLanes, r3);
        }
#endif
    for (; s < n; ++s)
        for (int l = 0; l < kFirLanes; ++l)
            x[static_cast<std::size_t>(s) * kFirLanes + l] = rows[l][s];
}

// The inverse for the first `lanes` rows.
void Deinterleave(const float* x, int n, int lanes, float* const* rows)
{
    int s = 0;
#if defined(__SSE2__)
    if (lanes == kFirLanes)
        for (; s + 4 <= n; s += 4)
            for (int l = 0; l < kFirLanes; l += 4) {
                const float* q = x + static_cast<std::size_t>(s) * kFirLanes + l;
                __m128 r0 = _mm_loadu_ps(q), r1 = _mm_loadu_ps(q + kFirLanes);
                __m128 r2 = _mm_loadu_ps(q + 2 * kFirLanes), r3 = _mm_loadu_ps(q + 3 * kFirLanes);
                _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                _mm_storeu_ps(rows[l] + s, r0);
                _mm_storeu_ps(rows[l + 1] + s, r1);
                _mm_storeu_ps(rows[l + 2] + s, r2);
                _mm_storeu_ps(rows[l + 3] + s, r3);
            }
#endif
    for (; s < n; ++s)
        for (int l = 0; l < lanes; ++l)
            rows[l][s] = x[static_cast<std::size_t>(s) * kFirLanes + l];
}
// One position of the background removal: the running sum acc of the trace
// minus its window mean goes on by one value and is stored at q.
inline void RemoveMeanStep(const double* __restrict hi, const double* __restrict lo, const float* __restrict v,
                           double inv, double* __restrict acc, double* __restrict q)
{
    for (int l = 0; l < kFirLanes; ++l) {
        acc[l] += static_cast<double>(v[l]) - (hi[l] - lo[l]) * inv;
        q[l] = acc[l];
    }
}

inline void MeanStep(const double* __restrict hi, const double* __restrict lo, double inv, float* __restrict y)
{
    for (int l = 0; l < kFirLanes; ++l)
        y[l] = static_cast<float>((hi[l] - lo[l]) * inv);
}
// Built for AVX2 too (CpuDispatch.h).
FILTERS_INLINE_BODY void FirBlockBody(const float* in, float* out, int n, int traces, int64_t h1, int64_t h2,
                                      float* x, double* p1, double* p2)
{
    constexpr int L = kFirLanes;
    // Every loop below runs over L lanes in a row: the traces are interleaved
    // sample by sample (value s of lane l at [s * L + l]) and the prefix sums
    // kept in double, of the trace and of the trace minus its wide mean.
    const std::size_t size = static_cast<std::size_t>(n) * L;
    for (int t0 = 0; t0 < traces; t0 += L) {
        const int lanes = std::min(L, traces - t0);
        // Missing lanes of the last group repeat its last trace.
        const float* src[L];
        for (int l = 0; l < L; ++l)
            src[l] = in + static_cast<std::size_t>(t0 + std::min(l, lanes - 1)) * n;
        Interleave(src, n, x);
        for (int l = 0; l < L; ++l)
            p1[l] = p2[l] = 0.0;
        for (std::size_t i = 0; i < size; ++i)
            p1[i + L] = p1[i] + static_cast<double>(x[i]);
        double acc[L] = {};
        ForEachWindow(n, h1, [&](int64_t t, int64_t a, int64_t b, double inv) {
            RemoveMeanStep(p1 + (b + 1) * L, p1 + a * L, x + t * L, inv, acc, p2 + (t + 1) * L);
        });
        ForEachWindow(n, h2, [&](int64_t t, int64_t a, int64_t b, double inv) {
            MeanStep(p2 + (b + 1) * L, p2 + a * L, inv, x + t * L);
        });
        float* dst[L];
        for (int l = 0; l < lanes; ++l)
            dst[l] = out + static_cast<std::size_t>(t0 + l) * n;
        Deinterleave(x, n, lanes, dst);
    }
}
FILTERS_CPU_CLONES(FirBlock, FirBlockBody,
                   (const float* in, float* out, int n, int traces, int64_t h1, int64_t h2, float* x, double* p1,
                    double* p2),
                   (in, out, n, traces, h1, h2, x, p1, p2))
} // namespace

bool CFIRFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int n = info->samples, traces = info->traces;
    const int64_t h1 = high / 2, h2 = low / 2;
    const std::size_t size = static_cast<std::size_t>(info->samples) * kFirLanes;
    m_x.resize(size);
    m_p1.resize(size + kFirLanes);
    m_p2.resize(size + kFirLanes);
    FirBlock(in, out, n, traces, h1, h2, m_x.data(), m_p1.data(), m_p2.data());
    return true;
}
