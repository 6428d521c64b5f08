/*
 * Stores the curve as fractions of lower .. upper but shows, loads and saves each point as the
 * gain factor it stands for, converting in both directions. The setters keep lower <= upper and
 * empty the cached gain table whenever a limit or point changes. Apply then gets the table from
 * GainTable, rebuilt when needed with one interpolated gain per sample, and multiplies every trace
 * by it. One getter and setter template per point is stamped out for all 32 points, so each dialog
 * parameter knows its index.
 */
#include "CCustomGainFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"

#include <algorithm>
#include <utility>

namespace {
CCustomGainFilter* Self(void* owner)
{
    // The owner arrives as a CFilter pointer passed through void*, so it is cast back through
    // CFilter before going down to this class.
    return static_cast<CCustomGainFilter*>(static_cast<CFilter*>(owner));
}
int SetUpper(void* owner, const void* value)
{
    const float v = *static_cast<const float*>(value);
    if (!AcceptReal(v, 0, 100000))
        return 0;
    auto* f = Self(owner);
    f->upper = v;
    // Moving one limit drags the other along; the curve fractions stay, so every point's gain
    // moves with the limits.
    f->lower = std::min(f->lower, f->upper);
    f->DropTable();
    return 1;
}
int SetLower(void* owner, const void* value)
{
    const float v = *static_cast<const float*>(value);
    if (!AcceptReal(v, 0, 100000))
        return 0;
    auto* f = Self(owner);
    f->lower = v;
    f->upper = std::max(f->upper, f->lower);
    f->DropTable();
    return 1;
}
template <int K>
int GetPoint(void* owner, void* value)
{
    *static_cast<float*>(value) = static_cast<float>(Self(owner)->PointGain(K));
    return 1;
}
template <int K>
int SetPoint(void* owner, const void* value)
{
    auto* f = Self(owner);
    const float v = *static_cast<const float*>(value);
    // With lower 1 and upper 20, a gain of 25 is refused; if the limits are equal the half-open
    // range accepts nothing, so the division below never sees a zero range.
    if (!AcceptReal(v, f->lower, f->upper))
        return 0;
    if (static_cast<float>(f->PointGain(K)) != v) {
        // With lower 1 and upper 20, a gain of 10.5 is stored as (10.5 - 1) / 19 = 0.5.
        f->curve[K] = static_cast<float>((v - f->lower) / (static_cast<double>(f->upper) - f->lower));
        f->DropTable();
    }
    return 1;
}
template <std::size_t... K>
constexpr std::array<FilterParamGetter, sizeof...(K)> Getters(std::index_sequence<K...>)
{
    return {&GetPoint<static_cast<int>(K)>...};
}
template <std::size_t... K>
constexpr std::array<FilterParamSetter, sizeof...(K)> Setters(std::index_sequence<K...>)
{
    return {&SetPoint<static_cast<int>(K)>...};
}
constexpr auto kGetters = Getters(std::make_index_sequence<CCustomGainFilter::kPoints>());
constexpr auto kSetters = Setters(std::make_index_sequence<CCustomGainFilter::kPoints>());
const char* const kPointNames[CCustomGainFilter::kPoints] = {
    "Gain 1",  "Gain 2",  "Gain 3",  "Gain 4",  "Gain 5",  "Gain 6",  "Gain 7",  "Gain 8",
    "Gain 9",  "Gain 10", "Gain 11", "Gain 12", "Gain 13", "Gain 14", "Gain 15", "Gain 16",
    "Gain 17", "Gain 18", "Gain 19", "Gain 20", "Gain 21", "Gain 22", "Gain 23", "Gain 24",
    "Gain 25", "Gain 26", "Gain 27", "Gain 28", "Gain 29", "Gain 30", "Gain 31", "Gain 32"};
} // namespace

// The GAIN lines carry gain factors (what an operator reads in the dialog);
// loading turns them back into fractions of LOWER .. UPPER.
bool CCustomGainFilter::Load(CLineReader& in)
{
    // The GAIN lines come before UPPER and LOWER, so the gains are held as factors until the new
    // limits are known.
    std::array<double, kPoints> gains{};
    for (int k = 0; k < kPoints; ++k) {
        gains[k] = PointGain(k);
        if (!in.ReadDouble("GAIN", gains[k]))
            return false;
    }
    if (!in.ReadFloat("UPPER", upper) || !in.ReadFloat("LOWER", lower))
        return false;
    const double range = static_cast<double>(upper) - lower;
    for (int k = 0; k < kPoints; ++k) {
        // Equal limits give fraction 0, and gains outside the loaded range are clamped to its
        // ends.
        const double f = range != 0.0 ? (gains[k] - lower) / range : 0.0;
        curve[k] = static_cast<float>(std::clamp(f, 0.0, 1.0));
    }
    m_table.clear();
    return true;
}

bool CCustomGainFilter::Save(CLineWriter& out) const
{
    for (int k = 0; k < kPoints; ++k)
        out.Real("GAIN", PointGain(k));
    out.Real("UPPER", upper);
    return out.Real("LOWER", lower);
}

void CCustomGainFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 2 + kPoints);
    Param(&p[0], "Upper limit", FILTERPARAM_REAL, &upper, nullptr, &SetUpper);
    Param(&p[1], "Lower Limit", FILTERPARAM_REAL, &lower, nullptr, &SetLower);
    for (int k = 0; k < kPoints; ++k)
        Param(&p[2 + k], kPointNames[k], FILTERPARAM_REAL, nullptr, kGetters[k], kSetters[k]);
}

const std::vector<float>& CCustomGainFilter::GainTable(int samples)
{
    const int n = std::max(samples, 0);
    // The cached table is reused while its length matches the sample count; DropTable or Load
    // empties it to force a rebuild.
    if (m_table.size() == static_cast<std::size_t>(n) && n > 0)
        return m_table;
    m_table.assign(static_cast<std::size_t>(n), 1.0f);
    if (n == 0)
        return m_table;
    // Sample positions run from 0 toward 31 in steps of 31 / n: with n = 62, sample 3 sits at p =
    // 1.5, halfway between points 1 and 2.
    const double step = 31.0 / n;
    double p = 0.0;
    for (int s = 0; s < n; ++s) {
        int k = static_cast<int>(p);
        double f = p - k;
        // If the summed steps reach 31, k would name the last point and k + 1 would run past it,
        // so the last segment's end is used instead.
        if (k >= kPoints - 1) {
            k = kPoints - 2;
            f = 1.0;
        }
        const double g0 = PointGain(k), g1 = PointGain(k + 1);
        m_table[s] = static_cast<float>(g0 + (g1 - g0) * f);
        p += step;
    }
    return m_table;
}

bool CCustomGainFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    if (!BlockValues(info))
        return true;
    const int n = info->samples;
    // The pointer stays valid through the loops below because nothing here calls GainTable again.
    const float* gain = GainTable(n).data();
    for (int t = 0; t < info->traces; ++t) {
        const float* x = in + static_cast<std::size_t>(t) * n;
        float* y = out + static_cast<std::size_t>(t) * n;
        for (int s = 0; s < n; ++s)
            y[s] = x[s] * gain[s];
    }
    return true;
}
