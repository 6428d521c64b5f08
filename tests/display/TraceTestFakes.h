#pragma once
// A scripted unit and a recording alert interface for the trace test.

#include "MeasurementUi.h"
#include "TraceTestLogic.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

struct RecordingUi final : MeasurementUi {
    std::vector<std::string> alerts, errors, questions;
    bool answer = true;
    int beeps = 0;
    void alert(const std::string& t) override { alerts.push_back(t); }
    bool question(const std::string& t, const std::string& q) override
    {
        questions.push_back(t + " | " + q);
        return answer;
    }
    WaitResult waitingAlert(const std::string&, const std::function<bool()>&) override { return WaitResult::Cancelled; }
    StopChoice stopPositionAlert(const std::string&, const std::function<bool()>&) override
    {
        return StopChoice::ForceStop;
    }
    bool newProfile(const std::string&, const std::string&, const std::function<void()>&) override { return false; }
    void errorBox(const std::string& t, const std::string& caption) override { errors.push_back(caption + ": " + t); }
    void beep(int, int) override { ++beeps; }
};

// Answers every test with traces made by `render` (channel, set, samples out);
// records what it was asked.
struct ScriptedUnit final : TraceAcquirer {
    struct Call {
        ParameterSet set;
        int channel;
    };
    std::vector<Call> calls;
    int channels = 8;
    std::function<int(const ParameterSet&)> result = [](const ParameterSet&) { return 0; };
    std::function<void(int, const ParameterSet&, std::int16_t*)> render = [](int, const ParameterSet&, std::int16_t* x) {
        (void)x;
    };

    int RunTest(const ParameterSet& set, int channel, TraceTestBuffers& out) override
    {
        calls.push_back({set, channel});
        out.counts.fill(0);
        const int rc = result(set);
        if (rc != 0 && rc != TraceAcquirer::kFaultyTransfer)
            return rc;
        for (int c = 0; c < channels; ++c) {
            out.counts[std::size_t(c)] = std::int16_t(set.samples);
            if (channel == -1 || channel == c)
                render(c, set, out.channel(c));
        }
        return rc;
    }
};

// A pulse at a fixed time-base position followed by a smaller negative lobe
// (as a real antenna's pulse), drawn the way the unit samples: sample i lies
// at position signalPosition - i × steps.
inline auto pulseAt(double position, double width = 20.0, double amplitude = 12000.0)
{
    return [=](int, const ParameterSet& s, std::int16_t* x) {
        for (int i = 0; i < s.samples; ++i) {
            const double pos = double(s.signalPosition) - double(i) * s.frequencySteps;
            const double u = (pos - position) / width;
            const double v = (pos - (position - 3 * width)) / width;
            x[i] = std::int16_t(amplitude * (std::exp(-u * u) - 0.6 * std::exp(-v * v)));
        }
    };
}
