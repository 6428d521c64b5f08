/*
 * Computes window averages over a sequence at a fixed cost per position by using prefix sums in
 * double. It provides a clipped box mean, a four-lane interleaved box mean, a clipped
 * triangular-weighted mean, a running per-sample sum over neighbouring traces of a block, and a
 * sorted array for medians. Prefix and scratch buffers are passed in or kept as members, so
 * callers can reuse them across traces instead of allocating each time.
 */
#include "RunningSums.h"

#include <algorithm>

void ClippedBoxMean(const double* v, int n, int64_t h, double* out, std::vector<double>& prefix)
{
    if (n <= 0)
        return;
    if (h < 0)
        h = 0;
    // prefix[0] = 0 makes the sum of v[a..b] equal prefix[b+1] - prefix[a]. The whole prefix is
    // built before out is written, which is why v and out may be the same array.
    prefix.resize(static_cast<std::size_t>(n) + 1);
    prefix[0] = 0.0;
    for (int i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + v[i];
    for (int64_t t = 0; t < n; ++t) {
        // The window is clipped to the sequence. For n = 5, h = 2: t = 0 gives a = 0, b = 2, so
        // v[0..2] divided by 3; t = 2 gives a = 0, b = 4, so five values divided by 5.
        const int64_t a = std::max<int64_t>(0, t - h);
        const int64_t b = std::min<int64_t>(n - 1, t + h);
        out[t] = (prefix[b + 1] - prefix[a]) / static_cast<double>(b - a + 1);
    }
}

void ClippedBoxMeanLanes(const double* v, int n, int64_t h, double* out, double* prefix)
{
    if (n <= 0)
        return;
    if (h < 0)
        h = 0;
    // prefix is interleaved like v: row i holds kLanes values, and row 0 is all zeros.
    for (int l = 0; l < kLanes; ++l)
        prefix[l] = 0.0;
    for (int i = 0; i < n; ++i)
        for (int l = 0; l < kLanes; ++l)
            prefix[(i + 1) * kLanes + l] = prefix[i * kLanes + l] + v[i * kLanes + l];
    auto edge = [&](int64_t t) {
        const int64_t a = std::max<int64_t>(0, t - h);
        const int64_t b = std::min<int64_t>(n - 1, t + h);
        const double inv = 1.0 / static_cast<double>(b - a + 1);
        const double* hi = prefix + (b + 1) * kLanes;
        const double* lo = prefix + a * kLanes;
        for (int l = 0; l < kLanes; ++l)
            out[t * kLanes + l] = (hi[l] - lo[l]) * inv;
    };
    // Full windows in the middle need no clipping: one straight loop.
    const int64_t midBegin = std::min<int64_t>(h, n), midEnd = std::max<int64_t>(midBegin, n - h);
    for (int64_t t = 0; t < midBegin; ++t)
        edge(t);
    const double inv = 1.0 / static_cast<double>(2 * h + 1);
    // With i = t*kLanes + l, hi[i] reads prefix row t+h+1 and lo[i] reads prefix row t-h. The loop
    // then needs no per-position bounds.
    const double* hi = prefix + (h + 1) * kLanes;
    const double* lo = prefix - h * kLanes;
    // Every middle window holds 2h+1 values, so one inverse count serves all of them.
    for (int64_t i = midBegin * kLanes; i < midEnd * kLanes; ++i)
        out[i] = (hi[i] - lo[i]) * inv;
    for (int64_t t = midEnd; t < n; ++t)
        edge(t);
}

void TriangularInverseWeights(int n, int64_t N, std::vector<double>& inv)
{
    if (N < 1)
        N = 1;
    inv.resize(static_cast<std::size_t>(std::max(n, 0)));
    // Total weight of a clipped window is 2 + L + R - (L(L+1)/2 + R(R+1)/2)/N, where L and R are
    // the reachable offsets left and right of t; 1 + (b-a+1) equals L + R + 2.
    const double invN = 1.0 / static_cast<double>(N);
    for (int64_t t = 0; t < n; ++t) {
        const int64_t a = std::max<int64_t>(0, t - N + 1);
        const int64_t b = std::min<int64_t>(n - 1, t + N - 1);
        const double L = static_cast<double>(t - a), R = static_cast<double>(b - t);
        // Example: N = 3 at an interior t gives L = R = 2 and 1 + 5 - (3 + 3)/3 = 4, which matches
        // the weights 2 + 2·(2/3) + 2·(1/3).
        inv[t] = 1.0 / (1.0 + static_cast<double>(b - a + 1) - invN * (L * (L + 1) / 2 + R * (R + 1) / 2));
    }
}

void ClippedTriangularMean(const double* v, int n, int64_t N, double* out, std::vector<double>& p0,
                           std::vector<double>& p1)
{
    // Weights are recomputed on each call. The overload that takes invWeights lets a caller
    // compute them once per n and N.
    std::vector<double> inv;
    TriangularInverseWeights(n, N, inv);
    ClippedTriangularMean(v, n, N, inv.data(), out, p0, p1);
}

// With prefix sums of v and of j·v the weighted window sum is
// v[t] + sum v[j] - (1/N) sum |j - t| v[j], a constant cost per position.
void ClippedTriangularMean(const double* v, int n, int64_t N, const double* invWeights, double* out,
                           std::vector<double>& p0, std::vector<double>& p1)
{
    if (n <= 0)
        return;
    if (N < 1)
        N = 1;
    p0.resize(static_cast<std::size_t>(n) + 1);
    p1.resize(static_cast<std::size_t>(n) + 1);
    p0[0] = p1[0] = 0.0;
    for (int i = 0; i < n; ++i) {
        p0[i + 1] = p0[i] + v[i];
        // p1 holds prefix sums of j·v[j]. The sum of |j-t|·v[j] then splits into t·S0 - S1 on the
        // left of t and S1 - t·S0 on the right.
        p1[i + 1] = p1[i] + static_cast<double>(i) * v[i];
    }
    const double invN = 1.0 / static_cast<double>(N);
    for (int64_t t = 0; t < n; ++t) {
        const int64_t a = std::max<int64_t>(0, t - N + 1);
        const int64_t b = std::min<int64_t>(n - 1, t + N - 1);
        const double td = static_cast<double>(t);
        // The left range includes t itself, but j = t adds t·v[t] - t·v[t] = 0 to the moment.
        const double leftS0 = p0[t + 1] - p0[a], leftS1 = p1[t + 1] - p1[a];
        const double rightS0 = p0[b + 1] - p0[t + 1], rightS1 = p1[b + 1] - p1[t + 1];
        const double moment = (td * leftS0 - leftS1) + (rightS1 - td * rightS0);
        // The plain window sum gives every value weight 1. The extra v[t] raises the centre to 2,
        // and subtracting moment/N lowers offset k to 1 - |k|/N.
        out[t] = (v[t] + (leftS0 + rightS0) - invN * moment) * invWeights[t];
    }
}

void CSortedWindow::Insert(float v)
{
    // upper_bound places the new value after any equal values.
    m_values.insert(std::upper_bound(m_values.begin(), m_values.end(), v), v);
}

void CSortedWindow::Remove(float v)
{
    if (m_values.empty())
        return;
    // v is expected to be in the window; lower_bound then lands on its first copy.
    auto it = std::lower_bound(m_values.begin(), m_values.end(), v);
    // A value that compares with nothing (NaN) still leaves: the window size
    // must stay right whatever the data.
    if (it == m_values.end())
        --it;
    m_values.erase(it);
}

// Merges in one pass. Before each kept value is pushed, smaller entering values are pushed, so
// m_merged stays ascending. Each leaving value cancels one equal element. Example: values
// {1,2,2,5}, leaving {2}, entering {3}: 1 is kept, the first 2 is cancelled, the second 2 is kept,
// 3 goes in before 5, giving {1,2,3,5}. Entering values equal to a kept value go after it, as
// Insert does.
void CSortedWindow::Replace(const std::vector<float>& leaving, const std::vector<float>& entering)
{
    m_merged.clear();
    std::size_t j = 0, k = 0;
    for (const float v : m_values) {
        while (j < leaving.size() && leaving[j] < v)
            ++j; // not in the window: nothing to take out
        if (j < leaving.size() && leaving[j] == v) {
            ++j;
            continue;
        }
        while (k < entering.size() && entering[k] < v)
            m_merged.push_back(entering[k++]);
        m_merged.push_back(v);
    }
    while (k < entering.size())
        m_merged.push_back(entering[k++]);
    // The swap keeps the old buffer's capacity in m_merged for the next call.
    m_values.swap(m_merged);
}

CTraceWindowSums::CTraceWindowSums(const float* block, int traces, int samples, int64_t h)
    : m_block(block), m_traces(traces), m_samples(samples), m_h(h), m_sums(static_cast<std::size_t>(samples), 0.0)
{
    // Preloads the window for t = 0: traces 0..min(h, traces-1).
    for (int64_t t = 0; t <= std::min<int64_t>(h, m_traces - 1); ++t)
        AddTrace(t, 1.0);
}

void CTraceWindowSums::Next()
{
    // Moving to t adds trace t+h, if it exists, and removes trace t-h-1, if it exists. For h = 1:
    // at t = 1, trace 2 is added and nothing is removed; at t = 2, trace 3 is added and trace 0 is
    // removed.
    ++m_t;
    if (m_t + m_h < m_traces)
        AddTrace(m_t + m_h, 1.0);
    if (m_t - m_h - 1 >= 0)
        AddTrace(m_t - m_h - 1, -1.0);
}

int64_t CTraceWindowSums::Count() const
{
    // Example: traces = 5, h = 2, t = 0 gives min(4, 2) - max(0, -2) + 1 = 3.
    return std::min<int64_t>(m_traces - 1, m_t + m_h) - std::max<int64_t>(0, m_t - m_h) + 1;
}

void CTraceWindowSums::AddTrace(int64_t t, double sign)
{
    const float* x = m_block + static_cast<std::size_t>(t) * m_samples;
    double* sum = m_sums.data();
    for (int s = 0; s < m_samples; ++s)
        sum[s] += sign * x[s];
}
