/*
 * Shared helpers for the filter tests. Info builds a MeasureInfo with only samples, traces and
 * frequency set, and RunFilter applies one filter to a whole block. WarningRecorder installs a
 * handler that collects each message as caption|text in one static list and puts the previous
 * handler back when it goes out of scope.
 */
#pragma once
#include "CFilter.h"
#include "FilterMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace filtertest {

inline MeasureInfo Info(int samples, int traces, double frequency = 1000.0)
{
    MeasureInfo mi{};
    mi.samples = samples;
    mi.traces = traces;
    mi.frequency = frequency;
    return mi;
}

// Runs one filter on a block given trace after trace.
inline std::vector<float> RunFilter(CFilter& f, const std::vector<float>& in, int samples, int traces,
                              double frequency = 1000.0)
{
    // Outputs start at -999 so values the filter never wrote are easy to spot.
    std::vector<float> out(in.size(), -999.0f);
    MeasureInfo mi = Info(samples, traces, frequency);
    EXPECT_TRUE(f.Apply(in.data(), out.data(), &mi));
    return out;
}

// Records the warnings the library would show.
struct WarningRecorder {
    static std::vector<std::string>& Texts()
    {
        // All recorders share this single list, and each new recorder clears it.
        static std::vector<std::string> t;
        return t;
    }
    static void Handler(const std::string& text, const std::string& caption)
    {
        Texts().push_back(caption + "|" + text);
    }
    WarningRecorder()
    {
        Texts().clear();
        m_old = SetFilterMessageHandler(&Handler);
    }
    ~WarningRecorder() { SetFilterMessageHandler(m_old); }
    FilterMessageHandler m_old;
};

} // namespace filtertest
