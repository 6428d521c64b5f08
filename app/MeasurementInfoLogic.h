#pragma once
// The measurement information dialog: read-only values of the selected set
// and the four information texts, each cut to 249 characters (code points).

#include <array>
#include <string>

struct ParameterSet;
struct RunState;

class MeasurementInfoLogic {
public:
    static constexpr std::size_t kMaxText = 249;
    enum Field { Operator = 0, Customer = 1, Site = 2, Comment = 3 };

    MeasurementInfoLogic(const RunState& state);

    // The texts as the dialog shows them after a field's edit is taken over.
    const std::string& text(Field f) const { return m_texts[f]; }
    void setText(Field f, const std::string& t) { m_texts[f] = cut(t); }
    static std::string cut(const std::string& t);

    // The read-only lines: antenna name, sampling frequency, samples, stacks,
    // time window and interval.
    static std::string frequencyText(double mhz);
    static std::string timeWindowText(double ns);

    // OK: the texts into the run-time state.
    void apply(RunState& state) const;

private:
    std::array<std::string, 4> m_texts;
};
