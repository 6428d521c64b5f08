#pragma once
#include <cstdint>
#include <vector>

// Window means whose cost per value does not depend on the window length:
// every window is cut to the sequence and summed from prefix sums (a running
// sum kept in double precision).

// out[t] = mean of v[t-h .. t+h] within [0, n-1]. h < 0 acts as 0.
// v and out may be the same array.
void ClippedBoxMean(const double* v, int n, int64_t h, double* out, std::vector<double>& prefix);

// The same on kLanes sequences at once, interleaved: value t of lane l at
// v[t * kLanes + l]. Independent lanes keep the running sums from forming one
// long dependency chain. prefix needs (n + 1) * kLanes values.
constexpr int kLanes = 4;
void ClippedBoxMeanLanes(const double* v, int n, int64_t h, double* out, double* prefix);

// out[t] = sum w(k) v[t+k] / sum w(k) over k with t+k inside [0, n-1], with
// w(0) = 2 and w(k) = 1 - |k|/N for 1 <= |k| <= N-1. N < 1 acts as 1.
// v and out must not overlap.
void ClippedTriangularMean(const double* v, int n, int64_t N, double* out, std::vector<double>& p0,
                           std::vector<double>& p1);
// The inverse weight sums 1 / sum w(k) of every position, which depend on n
// and N only; lets a caller reuse them over many traces.
void TriangularInverseWeights(int n, int64_t N, std::vector<double>& inv);
void ClippedTriangularMean(const double* v, int n, int64_t N, const double* invWeights, double* out,
                           std::vector<double>& p0, std::vector<double>& p1);

// Sums per sample position over the whole traces t-h .. t+h of a block (cut
// to the block), kept running as t moves on: each step adds the trace that
// enters and subtracts the one that leaves, in that order.
class CTraceWindowSums {
public:
    // block: traces x samples, trace after trace; starts at trace 0.
    CTraceWindowSums(const float* block, int traces, int samples, int64_t h);
    void Next(); // to the following trace
    const double* Sums() const { return m_sums.data(); }
    int64_t Count() const; // traces in the window

private:
    void AddTrace(int64_t t, double sign);

    const float* m_block;
    int64_t m_traces;
    int m_samples;
    int64_t m_h;
    int64_t m_t = 0;
    std::vector<double> m_sums;
};

// Median helper: an ascending array of values; ties go after equal values,
// removal takes the first equal element.
class CSortedWindow {
public:
    void Clear() { m_values.clear(); }
    void Insert(float v);
    void Remove(float v);
    // Element at position floor(N/2): the upper middle value for even N.
    // Takes out one equal element per value of leaving and puts entering in,
    // in one merge pass; both must be sorted ascending and free of NaN.
    void Replace(const std::vector<float>& leaving, const std::vector<float>& entering);
    float Median() const { return m_values.empty() ? 0.0f : m_values[m_values.size() / 2]; }
    std::size_t Size() const { return m_values.size(); }
    void Reserve(std::size_t n) { m_values.reserve(n); }

private:
    std::vector<float> m_values;
    std::vector<float> m_merged;
};
