/*
 * Multiplies every sample by a per-sample gain read from a cached table: 1 up to the start sample,
 * then exp(min(d × exponent, 10)) + d × linear, with d = (s - start) / frequency. The dialog
 * setters and Load clear the table, and GainTable rebuilds it when it is empty or when the sample
 * count or frequency has changed. The product runs through ApplyGain, which on x86-64 GCC picks an
 * AVX2 or a baseline build at its first call.
 */
#include "CTimeGainFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"
#include "CpuDispatch.h"

#include <algorithm>
#include <cmath>

namespace {
CTimeGainFilter* Self(void* owner)
{
    // owner arrives as a CFilter pointer in void form, so it is cast back to CFilter before the
    // downcast.
    return static_cast<CTimeGainFilter*>(static_cast<CFilter*>(owner));
}
int SetStart(void* owner, const void* value)
{
    const int32_t v = *static_cast<const int32_t*>(value);
    if (!AcceptInt(v, 0, 4096))
        return 0;
    Self(owner)->start = v;
    // An empty table no longer matches the sample count, so the next GainTable call rebuilds it
    // with the new value.
    Self(owner)->DropTable();
    return 1;
}
int SetLinear(void* owner, const void* value)
{
    const float v = *static_cast<const float*>(value);
    // A non-finite factor is refused with 0, and linear keeps its value.
    if (!std::isfinite(v))
        return 0;
    Self(owner)->linear = v;
    Self(owner)->DropTable();
    return 1;
}
int SetExponent(void* owner, const void* value)
{
    const float v = *static_cast<const float*>(value);
    if (!std::isfinite(v))
        return 0;
    Self(owner)->exponent = v;
    Self(owner)->DropTable();
    return 1;
}

// Built for AVX2 too: a plain product, so both versions give the same values.
FILTERS_INLINE_BODY void ApplyGainBody(const float* in, float* out, const float* gain, int n, int traces)
{
    for (int t = 0; t < traces; ++t) {
        const float* x = in + static_cast<std::size_t>(t) * n;
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            y[s] = x[s] * gain[s];
    }
}
FILTERS_CPU_CLONES(ApplyGain, ApplyGainBody,
                   (const float* in, float* out, const float* gain, int n, int traces),
                   (in, out, gain, n, traces))
} // namespace

bool CTimeGainFilter::Load(CLineReader& in)
{
    m_table.clear();
    // The reads stop at the first failure, so fields read before it stay changed.
    return in.ReadInt("START", start) && in.ReadFloat("LINEAR", linear) && in.ReadFloat("EXPONENT", exponent);
}

bool CTimeGainFilter::Save(CLineWriter& out) const
{
    out.Int("START", start);
    out.Real("LINEAR", linear);
    return out.Real("EXPONENT", exponent);
}

void CTimeGainFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 3);
    Param(&p[0], "Start sample", FILTERPARAM_INT, &start, nullptr, &SetStart);
    Param(&p[1], "Linear", FILTERPARAM_REAL, &linear, nullptr, &SetLinear);
    Param(&p[2], "Exponent", FILTERPARAM_REAL, &exponent, nullptr, &SetExponent);
}

const std::vector<float>& CTimeGainFilter::GainTable(const MeasureInfo& info)
{
    const int n = std::max(info.samples, 0);
    if (m_table.size() == static_cast<std::size_t>(n) && m_tableFrequency == info.frequency && n > 0)
        return m_table;
    m_table.assign(static_cast<std::size_t>(n), 1.0f);
    m_tableFrequency = info.frequency;
    // Without a valid sampling frequency there is no time axis: the trace
    // passes unchanged rather than being blown up without bound.
    if (!(info.frequency > 0.0) || !std::isfinite(info.frequency))
        return m_table;
    const double r = 1.0 / info.frequency;
    for (int s = 0; s < n; ++s) {
        // E.g. start 10, frequency 100, sample 60: d = 0.5, and with exponent 1 and linear 1 the
        // gain is e^0.5 + 0.5 ≈ 2.15.
        const double d = (static_cast<double>(s) - start) * r;
        if (d <= 0.0)
            continue;
        // The cap bounds the exponential term at e^10 ≈ 22026.
        const double g = std::min(d * exponent, 10.0);
        m_table[s] = static_cast<float>(std::exp(g) + d * linear);
    }
    return m_table;
}

bool CTimeGainFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const float* gain = GainTable(*info).data();
    ApplyGain(in, out, gain, info->samples, info->traces);
    return true;
}
