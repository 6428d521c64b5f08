#pragma once
// Follows the trace files of a profile being measured: each update() judges
// the traces that every channel has completed on disk since the last one, in
// the order they arrived, with the same TraceQc the stored profile gets. The
// files are only read.

#include "TraceQc.h"

#include <string>
#include <vector>

class QcTraceFollower {
public:
    // One .rd3 per channel, in channel order; `samples` per trace.
    QcTraceFollower(std::vector<std::string> rd3Paths, int samples, const QcSettings& settings);
    ~QcTraceFollower();
    QcTraceFollower(const QcTraceFollower&) = delete;
    QcTraceFollower& operator=(const QcTraceFollower&) = delete;

    // Returns how many traces per channel were judged by this call.
    long long update();
    long long tracesJudged() const { return m_done; }
    std::vector<ChannelQcStats> results() const { return m_qc.results(); }

private:
    std::vector<std::string> m_paths;
    std::vector<int> m_fds;
    int m_samples;
    long long m_done = 0;
    TraceQc m_qc;
    std::vector<std::int16_t> m_trace;
    std::vector<unsigned char> m_bytes;
};
