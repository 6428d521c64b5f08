/*
 * Judges, while a profile is being measured, the traces that every channel's file already holds in
 * full, passing each one as signed 16-bit little-endian samples to one TraceQc. update() opens any
 * missing file, takes the smallest whole-trace count over all channels and judges the traces from
 * m_done up to it, all channels of one trace before the next trace. m_done carries the progress
 * from one call to the next.
 */
#include "QcTraceFollower.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// samples is raised to at least 1 so a trace always has at least two bytes and the division by
// traceBytes in update() never divides by zero.
QcTraceFollower::QcTraceFollower(std::vector<std::string> rd3Paths, int samples, const QcSettings& settings)
    : m_paths(std::move(rd3Paths))
    , m_fds(m_paths.size(), -1)
    , m_samples(std::max(samples, 1))
    , m_qc(settings, int(m_paths.size()))
    , m_trace(std::size_t(m_samples))
    , m_bytes(2 * std::size_t(m_samples))
{
}

QcTraceFollower::~QcTraceFollower()
{
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

long long QcTraceFollower::update()
{
    const long long traceBytes = 2LL * m_samples;
    long long common = -1;
    for (std::size_t i = 0; i < m_paths.size(); ++i) {
        if (m_fds[i] < 0)
            m_fds[i] = ::open(m_paths[i].c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (m_fds[i] < 0 || ::fstat(m_fds[i], &st) != 0)
            return 0; // a channel not there yet: wait for it
        // A partly written trace is not counted: with 512 samples a trace is 1024 bytes, so a
        // 3000-byte file gives 2 traces and the third waits.
        const long long whole = static_cast<long long>(st.st_size) / traceBytes;
        common = common < 0 ? whole : std::min(common, whole);
    }
    // Also true when a file was cut back below what was already judged; those traces are not
    // judged again.
    if (common <= m_done)
        return 0;
    const long long from = m_done;
    const std::size_t one = 2 * std::size_t(m_samples);
    m_bytes.resize(one * m_fds.size());
    for (long long k = from; k < common; ++k) {
        // The whole trigger first, so a trace cut back under us is judged next time, once.
        for (std::size_t i = 0; i < m_fds.size(); ++i) {
            const ssize_t got = ::pread(m_fds[i], m_bytes.data() + i * one, one, static_cast<off_t>(k * traceBytes));
            // A short read stops at trace k, so that trace is read again next call; traces before
            // k stay counted.
            if (got != static_cast<ssize_t>(one)) {
                m_done = k;
                return k - from;
            }
        }
        for (std::size_t i = 0; i < m_fds.size(); ++i) {
            const unsigned char* b = m_bytes.data() + i * one;
            for (int s = 0; s < m_samples; ++s)
                m_trace[std::size_t(s)] =
                    std::int16_t(std::uint16_t(b[2 * std::size_t(s)]) | std::uint16_t(b[2 * std::size_t(s) + 1]) << 8);
            m_qc.addTrace(int(i), m_trace.data(), m_samples);
        }
    }
    m_done = common;
    return common - from;
}
