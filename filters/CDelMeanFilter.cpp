/*
 * Averages a range of traces sample by sample and subtracts that mean trace from every trace of
 * the block. The range is the whole block while entire is set, otherwise first .. last inclusive
 * cut to the block by Range. While entire is set, the first and last getters report 0 and 1000000
 * and the setters accept any value without storing it.
 */
#include "CDelMeanFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

#include <algorithm>
#include <vector>

namespace {
CDelMeanFilter* Self(void* owner)
{
    return static_cast<CDelMeanFilter*>(static_cast<CFilter*>(owner));
}
int SetEntire(void* owner, const void* value)
{
    // No range check: any nonzero value counts as the whole data set.
    Self(owner)->entire = *static_cast<const int32_t*>(value);
    return 1;
}
int GetFirst(void* owner, void* value)
{
    *static_cast<int32_t*>(value) = Self(owner)->entire ? 0 : Self(owner)->first;
    return 1;
}
int GetLast(void* owner, void* value)
{
    *static_cast<int32_t*>(value) = Self(owner)->entire ? 1000000 : Self(owner)->last;
    return 1;
}
int SetFirst(void* owner, const void* value)
{
    auto* f = Self(owner);
    // Accepting without storing keeps the saved range intact for when entire is switched off
    // again.
    if (f->entire)
        return 1;
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 1000000))
        return 0;
    f->first = v;
    f->last = std::max(f->last, f->first);
    return 1;
}
int SetLast(void* owner, const void* value)
{
    auto* f = Self(owner);
    if (f->entire)
        return 1;
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 1000000))
        return 0;
    f->last = v;
    f->first = std::min(f->first, f->last);
    return 1;
}
} // namespace

bool CDelMeanFilter::Load(CLineReader& in)
{
    return in.ReadInt("FIRST", first) && in.ReadInt("LAST", last) && in.ReadInt("FILE", entire);
}

bool CDelMeanFilter::Save(CLineWriter& out) const
{
    out.Int("FIRST", first);
    out.Int("LAST", last);
    return out.Int("FILE", entire);
}

void CDelMeanFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 3);
    Param(&p[0], "Use entire data set", FILTERPARAM_SWITCH, &entire, nullptr, &SetEntire);
    Param(&p[1], "First trace", FILTERPARAM_INT, nullptr, &GetFirst, &SetFirst);
    Param(&p[2], "Last trace", FILTERPARAM_INT, nullptr, &GetLast, &SetLast);
}

void CDelMeanFilter::Range(int n, int64_t& b, int64_t& c) const
{
    if (entire) {
        b = 0;
        c = n;
        return;
    }
    // With 10 traces, first 3 and last 20 give [3, 10); first 5 and last 2 give c = 3 < b, so c
    // becomes 5 and the range is empty.
    b = std::clamp<int64_t>(first, 0, std::max(n - 1, 0));
    c = static_cast<int64_t>(last) + 1;
    if (std::min<int64_t>(c, n) < b)
        c = b;
    else if (c >= n)
        c = n;
}

bool CDelMeanFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    // Each output depends on the averaged traces, so this filter needs the whole block at once and
    // does not override PerTrace.
    const int n = info->traces, m = info->samples;
    int64_t b = 0, c = 0;
    Range(n, b, c);
    std::vector<double> mean(static_cast<std::size_t>(m), 0.0);
    // With an empty range the mean stays zero and the output is a copy of the input.
    if (c > b) {
        for (int64_t t = b; t < c; ++t) {
            const float* x = in + static_cast<std::size_t>(t) * m;
            for (int s = 0; s < m; ++s)
                mean[s] += x[s];
        }
        for (double& v : mean)
            v /= static_cast<double>(c - b);
    }
    for (int t = 0; t < n; ++t) {
        const float* x = in + static_cast<std::size_t>(t) * m;
        float* y = out + static_cast<std::size_t>(t) * m;
        for (int s = 0; s < m; ++s)
            y[s] = static_cast<float>(x[s] - mean[s]);
    }
    return true;
}
