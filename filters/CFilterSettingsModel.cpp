/*
 * Runs one filter's settings dialog without widgets. The constructor uses the filter id to choose
 * between editing the target in place (a clone kept for Cancel) and editing a clone (assigned back
 * on Ok). It then builds the caption, the fields and the preview scope from the working filter's
 * values. Typed text is only parsed and range-checked by SetFieldText. Leaving a field, choices,
 * picked values and curve edits go through Refresh, which writes the fields into the working
 * filter, reapplies it to the preview input and points ShownTrace at the selected trace. Ok and
 * Cancel each act once.
 */
#include "CFilterSettingsModel.h"

#include "CAGCFilter.h"
#include "CCustomGainFilter.h"
#include "CDCFilter.h"
#include "CDelMeanFilter.h"
#include "CFIRFilter.h"
#include "CFilterFactory.h"
#include "CGridFilter.h"
#include "CHFIRFilter.h"
#include "CMovingFilter.h"
#include "CThresholdFilter.h"
#include "CTimeGainFilter.h"
#include "FilterRegistry.h"
#include "PreviewState.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {
// This cast is unchecked: every caller chooses T from the filter id, so that id must match the
// concrete class.
template <class T>
T& As(CFilter& f)
{
    return static_cast<T&>(f);
}
// Truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
int I(double v)
{
    return static_cast<int>(v);
}
// Strips spaces and tabs at both ends. An all-blank string becomes empty, which SetFieldText
// refuses.
std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}
// Text longer than 63 characters is cut by snprintf to fit the buffer.
std::string Format(const char* fmt, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
} // namespace

CFilterSettingsModel::CFilterSettingsModel(CFilter& target, PreviewState& preview)
    : m_target(target), m_preview(preview)
{
    const CFilterFactory* factory = FindFactoryOf(target);
    const int id = target.GetId();
    // These ids edit the target itself, and m_saved holds the clone that Cancel assigns back. All
    // other ids edit m_copy, which Ok assigns to the target.
    m_live = id == 4 || id == 5 || id == 6 || id == 7 || id == 11 || id == 14;
    if (m_live) {
        m_saved = factory->Clone(target);
        m_working = &target;
    } else {
        m_copy = factory->Clone(target);
        m_working = m_copy.get();
    }
    const int n = Samples(), traces = Traces();
    // The bounds are doubles to match the field ranges. Without preview data n is 0, so max(-1, 0)
    // makes every upper bound 0, for example.
    const double lastSample = std::max(n - 1, 0), lastTrace = std::max(traces - 1, 0);
    CFilter& w = *m_working;
    switch (id) {
    case 1: {
        m_caption = "DC filter settings";
        m_variant = Variant::DC;
        auto& f = As<CDCFilter>(w);
        int a = f.start, b = f.end;
        // An end of zero or less takes the window that CDCFilter::AutoWindow gives for n samples.
        // The filter keeps its stored values until StoreFields runs.
        if (f.end <= 0)
            CDCFilter::AutoWindow(n, a, b);
        // Start stops at n-2 and end starts at 1, so a start below the end is always possible.
        // With 512 samples, start runs 0..510 and end 1..511.
        AddField(4024, "&Start sample ", FieldKind::Int, 0, std::max(n - 2, 0), a);
        AddField(4025, "&End sample ", FieldKind::Int, 1, std::max(lastSample, 1.0), b);
        break;
    }
    case 2: {
        m_caption = "Time gain filter settings";
        m_variant = Variant::TimeGain;
        m_extra = Extra::TimeGainCurve;
        auto& f = As<CTimeGainFilter>(w);
        AddField(4024, "&Start sample", FieldKind::Int, 0, lastSample, f.start);
        AddField(4025, "&Linear", FieldKind::Real, 0, 10000, f.linear);
        AddField(4026, "&Exponential", FieldKind::Real, 0, 1000, f.exponent);
        break;
    }
    case 3: {
        m_caption = "Custom gain filter settings";
        m_extra = Extra::CustomGain;
        auto& f = As<CCustomGainFilter>(w);
        AddField(4055, "&Low limit ", FieldKind::Real, 0, 1e10, f.lower);
        AddField(4056, "&High limit ", FieldKind::Real, 0, 1e10, f.upper);
        break;
    }
    case 4:
    case 5: {
        m_caption = id == 4 ? "Average filter settings" : "Median filter settings";
        m_scope = Scope::WholeBlock;
        AddField(4040, "&Grid size", FieldKind::Choice, 0, 4, As<CGridFilter>(w).index);
        // The field value is the choice index k, and the list shows a side of 2k+3.
        F(0).choices = {"3 x 3", "5 x 5", "7 x 7", "9 x 9", "11 x 11"};
        break;
    }
    case 6:
    case 7: {
        m_caption = id == 6 ? "Moving average filter settings" : "Moving median filter settings";
        m_scope = Scope::WholeBlock;
        AddField(4052, "&Samples", FieldKind::Choice, 0, 4, As<CMovingFilter>(w).index);
        F(0).choices = {"3", "5", "7", "9", "11"};
        break;
    }
    case 8: {
        m_caption = "Delete mean trace filter settings";
        m_scope = Scope::WholeBlock;
        auto& f = As<CDelMeanFilter>(w);
        // A check box is stored as 0 or 1.
        AddField(4047, "Use &entire data set", FieldKind::Check, 0, 1, f.entire ? 1 : 0);
        AddField(4045, "&First trace :", FieldKind::Int, 0, lastTrace, f.first);
        AddField(4046, "&Last trace :", FieldKind::Int, 0, lastTrace, f.last);
        // This must run after all three fields exist because it writes fields 1 and 2. With the
        // box set, it replaces their values by the whole trace range.
        ShowFilterValues();
        break;
    }
    case 10: {
        m_caption = "AGC filter settings";
        auto& f = As<CAGCFilter>(w);
        AddField(4064, "&Scale ", FieldKind::Int, 0, 1000000, f.scale);
        AddField(4065, "&Window size ", FieldKind::Int, 0, 500, f.window, "samples");
        break;
    }
    case 11:
    case 14: {
        m_caption = id == 11 ? "FIR filter settings" : "Triangular FIR filter settings";
        auto& f = As<CFIRFilter>(w);
        AddField(4075, "&Background removal", FieldKind::Int, 0, 500, f.high, "samples");
        AddField(4074, "&Lowpass", FieldKind::Int, 0, 500, f.low, "samples");
        break;
    }
    case 12: {
        m_caption = "Threshold filter settings";
        m_variant = Variant::Threshold;
        AddField(4070, "&Threshold", FieldKind::Real, 0, 1000000, As<CThresholdFilter>(w).level);
        break;
    }
    case 13: {
        m_caption = "HFIR filter settings";
        m_scope = Scope::WholeBlock;
        auto& f = As<CHFIRFilter>(w);
        AddField(4075, "&Background removal", FieldKind::Int, 0, 500, f.high);
        AddField(4074, "&Lowpass", FieldKind::Int, 0, 500, f.low);
        AddField(4073, "&Start sample", FieldKind::Int, 0, lastSample, f.start);
        break;
    }
    // Unknown ids get no fields and use the filter's name as the caption.
    default:
        m_caption = target.GetName();
        break;
    }
}

CFilterSettingsModel::~CFilterSettingsModel() = default;

int CFilterSettingsModel::Samples() const
{
    // Without an active preview the count is 0, which collapses the field ranges and makes Refresh
    // skip the computation. A negative count is treated as 0.
    return m_preview.active ? std::max(m_preview.info.samples, 0) : 0;
}

int CFilterSettingsModel::Traces() const
{
    // Traces is zero whenever there are no samples, so Refresh never offsets into an empty block.
    return m_preview.active && Samples() > 0 ? std::max(m_preview.info.traces, 0) : 0;
}

void CFilterSettingsModel::AddField(int id, const std::string& label, FieldKind kind, double low, double high,
                                    double value, const std::string& unit)
{
    SettingsField f;
    f.id = id;
    f.label = label;
    f.kind = kind;
    f.low = low;
    // An inverted range collapses to its low end: low 1 with high 0 gives [1,1].
    f.high = std::max(high, low);
    f.value = value;
    f.unit = unit;
    m_fields.push_back(f);
}

bool CFilterSettingsModel::SetFieldText(int i, const std::string& text, std::string& error)
{
    SettingsField& f = F(i);
    // Check, Choice and disabled fields accept any text and keep their value. Those fields change
    // only through SetChoice or code.
    if (f.kind == FieldKind::Check || f.kind == FieldKind::Choice || !f.enabled)
        return true;
    const std::string t = Trim(text);
    char* end = nullptr;
    // errno is reset because strtoll sets it only on overflow, so a stale ERANGE would reject
    // valid input.
    errno = 0;
    double v = 0;
    bool ok = !t.empty();
    if (ok && f.kind == FieldKind::Int) {
        const long long iv = std::strtoll(t.c_str(), &end, 10);
        // Trailing characters are refused ("12a" fails), and so is an overflow (ERANGE).
        ok = *end == '\0' && errno == 0;
        v = static_cast<double>(iv);
    } else if (ok) {
        v = std::strtod(t.c_str(), &end);
        // strtod accepts "inf" and "nan", so isfinite is needed to reject them.
        ok = *end == '\0' && std::isfinite(v);
    }
    // For example, with range 0..500 the text "600" yields "Enter an integer between 0 and 500."
    // and the old value stays.
    if (!ok || v < f.low || v > f.high) {
        char buf[160];
        if (f.kind == FieldKind::Int)
            std::snprintf(buf, sizeof buf, "Enter an integer between %d and %d.", I(f.low), I(f.high));
        else
            std::snprintf(buf, sizeof buf, "Enter a number between %g and %g.", f.low, f.high);
        error = buf;
        return false;
    }
    f.value = v;
    return true;
}

std::string CFilterSettingsModel::FieldText(int i) const
{
    const SettingsField& f = m_fields[static_cast<std::size_t>(i)];
    if (f.kind == FieldKind::Real)
        return Format("%g", f.value);
    // Int, Check and Choice fields print as whole numbers.
    return std::to_string(static_cast<long long>(f.value));
}

void CFilterSettingsModel::FieldLeft(int i)
{
    const int id = F(i).id;
    // Clamps field k into its own range, which can narrow the gap that the cross rule asked for.
    auto clampField = [&](int k, double v) { F(k).value = std::clamp(v, F(k).low, F(k).high); };
    switch (m_working->GetId()) {
    // The DC start must stay below the end. Leaving start at 300 with end 200 pushes end to 301,
    // and leaving end at 100 with start 150 pulls start to 99.
    case 1:
        if (id == 4024)
            clampField(1, std::max(F(1).value, F(0).value + 1));
        else
            clampField(0, std::min(F(0).value, F(1).value - 1));
        break;
    // Only the two trace fields trigger a rule here; leaving the check box changes nothing before
    // Refresh.
    case 8:
        if (id == 4045)
            clampField(2, std::max(F(2).value, F(1).value + 1));
        else if (id == 4046)
            clampField(1, std::min(F(1).value, F(2).value - 1));
        break;
    // The custom gain low limit may equal the high limit but not exceed it. Whichever field was
    // just left wins, and the other field moves to meet it.
    case 3:
        if (id == 4056)
            F(0).value = std::min(F(0).value, F(1).value);
        else
            F(1).value = std::max(F(1).value, F(0).value);
        break;
    default:
        break;
    }
    Refresh();
}

void CFilterSettingsModel::ShowFilterValues()
{
    if (m_working->GetId() != 8)
        return;
    auto& f = As<CDelMeanFilter>(*m_working);
    const bool entire = F(0).value != 0;
    F(1).enabled = F(2).enabled = !entire;
    F(1).value = entire ? 0 : f.first;
    F(2).value = entire ? std::max(Traces() - 1, 0) : f.last;
}

void CFilterSettingsModel::SetChoice(int i, int value)
{
    // The value is set before ShowFilterValues because that method reads field 0 to decide.
    F(i).value = value;
    if (m_working->GetId() == 8) {
        // Fields show the filter's own range again when the box is cleared.
        As<CDelMeanFilter>(*m_working).entire = value ? 1 : 0;
        ShowFilterValues();
    }
    Refresh();
}

void CFilterSettingsModel::ValuePicked(uint32_t wparam)
{
    switch (m_working->GetId()) {
    case 1:
        // The start sample comes from the low 16 bits and the end from the high 16 bits:
        // 0x01F40064 gives start 100 and end 500.
        F(0).value = wparam & 0xFFFF;
        F(1).value = wparam >> 16;
        break;
    case 2:
        // The bits are reread as signed, so a picked negative value keeps its sign.
        F(0).value = static_cast<int32_t>(wparam);
        break;
    case 12:
        F(0).value = static_cast<int32_t>(wparam);
        break;
    default:
        break; // custom gain: SetCurve carries the values
    }
    Refresh();
}

void CFilterSettingsModel::TraceSelected(int index)
{
    // The index is forced into the trace range: with 10 traces, 25 becomes 9, and with no traces
    // it becomes 0.
    m_selected = std::clamp(index, 0, std::max(Traces() - 1, 0));
    // With a per-trace preview, only that trace was filtered, so it must be recomputed. With a
    // whole-block preview, the output already holds every trace and only the pointer moves by
    // selected × samples.
    if (m_scope == Scope::SelectedTrace)
        Refresh();
    else if (Traces() > 0)
        m_shown = m_preview.output.data() + static_cast<std::size_t>(m_selected) * Samples();
}

void CFilterSettingsModel::SetCurve(const std::vector<float>& values)
{
    if (m_working->GetId() != 3)
        return;
    auto& f = As<CCustomGainFilter>(*m_working);
    // Copies up to the shorter of the two lengths, so extra values are ignored and missing ones
    // keep the old curve. Each value is clamped to [0,1].
    for (std::size_t k = 0; k < f.curve.size() && k < values.size(); ++k)
        f.curve[k] = std::clamp(values[k], 0.0f, 1.0f);
    f.DropTable();
    Refresh();
}

std::vector<float> CFilterSettingsModel::Curve() const
{
    if (m_working->GetId() != 3)
        return {};
    const auto& f = static_cast<const CCustomGainFilter&>(*m_working);
    return {f.curve.begin(), f.curve.end()};
}

std::string CFilterSettingsModel::GainInfoSample(int point) const
{
    // Point k maps to sample k·n/32: with 512 samples, point 4 gives 64. The 64-bit product avoids
    // int overflow for large counts.
    return std::to_string(static_cast<long long>(point) * Samples() / 32);
}

std::string CFilterSettingsModel::GainInfoGain(int point) const
{
    if (m_working->GetId() != 3 || point < 0 || point >= CCustomGainFilter::kPoints)
        return {};
    const auto& f = static_cast<const CCustomGainFilter&>(*m_working);
    const double low = m_fields[0].value, high = m_fields[1].value;
    // The gain interpolates between the current field values, so it follows edits before they are
    // stored. Low 1, high 5 and curve 0.5 give "3.00".
    return Format("%.2lf", low + f.curve[point] * (high - low));
}

const std::vector<float>* CFilterSettingsModel::TimeGainTable()
{
    if (m_working->GetId() != 2)
        return nullptr;
    MeasureInfo mi = m_preview.info;
    return &As<CTimeGainFilter>(*m_working).GainTable(mi);
}

void CFilterSettingsModel::StoreFields()
{
    // Field indices follow the AddField order in the constructor, so each case here must read them
    // in that order.
    CFilter& w = *m_working;
    auto v = [&](int i) { return F(i).value; };
    switch (w.GetId()) {
    case 1:
        As<CDCFilter>(w).start = I(v(0));
        As<CDCFilter>(w).end = I(v(1));
        break;
    case 2: {
        auto& f = As<CTimeGainFilter>(w);
        f.start = I(v(0));
        f.linear = static_cast<float>(v(1));
        f.exponent = static_cast<float>(v(2));
        // The gain filters drop their table whenever their parameters change here.
        f.DropTable();
        break;
    }
    case 3: {
        auto& f = As<CCustomGainFilter>(w);
        f.lower = static_cast<float>(v(0));
        f.upper = static_cast<float>(v(1));
        f.DropTable();
        break;
    }
    case 4:
    case 5:
        As<CGridFilter>(w).index = I(v(0));
        break;
    case 6:
    case 7:
        As<CMovingFilter>(w).index = I(v(0));
        break;
    case 8: {
        auto& f = As<CDelMeanFilter>(w);
        f.entire = v(0) != 0 ? 1 : 0;
        // When the box is set, first and last keep their old values, so clearing the box brings
        // them back.
        if (!f.entire) {
            f.first = I(v(1));
            f.last = I(v(2));
        }
        break;
    }
    case 10:
        As<CAGCFilter>(w).scale = I(v(0));
        As<CAGCFilter>(w).window = I(v(1));
        break;
    case 11:
    case 14:
        As<CFIRFilter>(w).high = I(v(0));
        As<CFIRFilter>(w).low = I(v(1));
        break;
    case 12:
        As<CThresholdFilter>(w).level = static_cast<float>(v(0));
        break;
    case 13: {
        auto& f = As<CHFIRFilter>(w);
        f.high = I(v(0));
        f.low = I(v(1));
        f.start = I(v(2));
        break;
    }
    default:
        break;
    }
}

void CFilterSettingsModel::Refresh()
{
    StoreFields();
    // The pointer is cleared first so an early return without data leaves no stale pointer.
    m_shown = nullptr;
    const int n = Samples(), traces = Traces();
    if (n == 0 || traces == 0)
        return;
    m_selected = std::clamp(m_selected, 0, traces - 1);
    const std::size_t offset = static_cast<std::size_t>(m_selected) * n;
    // The per-trace preview filters the selected trace alone as a one-trace block into the start
    // of the output: trace 3 of 512 samples reads input from offset 1536 and writes at 0. The
    // whole-block preview filters every trace and shows the selected trace at its own offset.
    if (m_scope == Scope::SelectedTrace) {
        MeasureInfo one = m_preview.info;
        one.traces = 1;
        m_working->Apply(m_preview.input.data() + offset, m_preview.output.data(), &one);
        m_shown = m_preview.output.data();
    } else {
        m_working->Apply(m_preview.input.data(), m_preview.output.data(), &m_preview.info);
        m_shown = m_preview.output.data() + offset;
    }
}

void CFilterSettingsModel::Ok()
{
    // The dialog ends only once, so whichever of Ok or Cancel comes first decides the outcome.
    if (m_done)
        return;
    m_done = true;
    // The latest fields are stored even for a live filter, because the last edit may not have
    // passed through Refresh.
    StoreFields();
    if (!m_live)
        FindFactoryOf(m_target)->Assign(m_target, *m_working);
}

void CFilterSettingsModel::Cancel()
{
    if (m_done)
        return;
    m_done = true;
    // A copy-kind dialog just drops its clone, leaving the target as it was.
    if (m_live)
        FindFactoryOf(m_target)->Assign(m_target, *m_saved);
}
