#pragma once
#include "filters.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFilter;
struct PreviewState;

enum class FieldKind { Int, Real, Check, Choice };

struct SettingsField {
    int id = 0;             // control id of the dialog
    std::string label;
    FieldKind kind = FieldKind::Int;
    double low = 0, high = 0; // inclusive range of Int and Real fields
    double value = 0;       // Check: 0/1, Choice: index
    bool enabled = true;
    std::vector<std::string> choices;
    std::string unit;
};

// What a settings dialog shows and how it works, without any widget: the
// fields with their ranges and cross rules, the working filter (a copy that
// goes back after OK, or the filter itself restored after Cancel) and the
// preview computed from the preview state.
class CFilterSettingsModel {
public:
    enum class Scope { SelectedTrace, WholeBlock };
    enum class Variant { Plain, DC, Threshold, TimeGain };
    enum class Extra { None, CustomGain, TimeGainCurve };

    CFilterSettingsModel(CFilter& target, PreviewState& preview);
    ~CFilterSettingsModel();

    const std::string& Caption() const { return m_caption; }
    std::vector<SettingsField>& Fields() { return m_fields; }
    Scope PreviewScope() const { return m_scope; }
    Variant TraceVariant() const { return m_variant; }
    Extra ExtraWindow() const { return m_extra; }
    bool Live() const { return m_live; }
    CFilter& Working() { return *m_working; }
    int Samples() const;
    int Traces() const;

    // Parses and range-checks the text of field i; on refusal error holds the
    // operator message and the field keeps its value.
    bool SetFieldText(int i, const std::string& text, std::string& error);
    // Formats a field's value for its edit control.
    std::string FieldText(int i) const;
    // The operator left field i with every field valid: cross rule, store, refresh.
    void FieldLeft(int i);
    // Choice or check box changed.
    void SetChoice(int i, int value);
    // A value picked on an interactive preview window (message 1280).
    void ValuePicked(uint32_t wparam);
    // The trace selector chose a trace (message 1025).
    void TraceSelected(int index);
    int SelectedTrace() const { return m_selected; }

    // Custom gain: the curve editor's values and the point shown in the info.
    void SetCurve(const std::vector<float>& values);
    std::vector<float> Curve() const;
    std::string GainInfoSample(int point) const;
    std::string GainInfoGain(int point) const;
    // Time gain: the gain table for the curve window.
    const std::vector<float>* TimeGainTable();

    // Stores the fields into the working filter and recomputes the preview.
    void Refresh();
    // The trace to draw (samples values) or null without data.
    const float* ShownTrace() const { return m_shown; }

    // Ends the dialog: OK stores (and copies back a copy-kind working filter),
    // Cancel restores a live filter.
    void Ok();
    void Cancel();

private:
    void AddField(int id, const std::string& label, FieldKind kind, double low, double high, double value,
                  const std::string& unit = {});
    void StoreFields();
    void ShowFilterValues();
    SettingsField& F(int i) { return m_fields[static_cast<std::size_t>(i)]; }

    CFilter& m_target;
    PreviewState& m_preview;
    std::unique_ptr<CFilter> m_copy;  // copy kind: the working filter
    std::unique_ptr<CFilter> m_saved; // live kind: values to restore
    CFilter* m_working = nullptr;
    bool m_live = false;
    bool m_done = false;
    std::string m_caption;
    std::vector<SettingsField> m_fields;
    Scope m_scope = Scope::SelectedTrace;
    Variant m_variant = Variant::Plain;
    Extra m_extra = Extra::None;
    int m_selected = 0;
    const float* m_shown = nullptr;
};
