/*
 * Keeps a displayed profile's recentTraces equal to a window of its stored traces, reading only
 * what the window lacks. clip bounds a request to a non-negative first, at most kMaxRecentTraces,
 * and the stored traces. holds compares the result with the remembered profile, sample count,
 * first and count. Load either returns at once, reloads everything through loadAll, or keeps the
 * overlap, reusing the CTraces that left and reading the missing ends through readBlock into
 * m_block.
 */
#include "CProfile.h"

#include "VisibleWindow.h"

#include <algorithm>
#include <cstring>

namespace {

// The window clipped to the traces stored and to what recentTraces keeps.
void clip(const CProfile& p, int& first, int& last, int count)
{
    first = std::max(first, 0);
    count = std::min(count, kMaxRecentTraces);
    // With 120 stored, first 100 and count 50 give last 120. First 200 gives last 200, an empty
    // window.
    last = std::max(first, std::min(first + std::max(count, 0), p.tracesStored));
}

} // namespace

bool VisibleWindow::holds(const CProfile& p, int first, int count) const
{
    int last = 0;
    clip(p, first, last, count);
    // Comparing recentTraces' size catches other code changing that deque, which then forces a
    // reload.
    return m_profile == &p && m_samples == p.samples && int(p.recentTraces.size()) == m_count && m_first == first &&
           m_first + m_count == last;
}

int VisibleWindow::readBlock(const CProfile& p, int from, int to)
{
    const std::size_t n = std::size_t(std::max(p.samples, 0));
    m_block.resize(std::size_t(std::max(to - from, 0)) * n);
    // Returns ReadTraces' count, which may be fewer than asked; m_block is resized even for an
    // empty range.
    return to > from ? p.ReadTraces(from, to - from, m_block.data()) : 0;
}

int VisibleWindow::loadAll(CProfile& p, int first, int last)
{
    p.recentTraces.clear();
    const int got = readBlock(p, first, last);
    for (int k = 0; k < got; ++k) {
        CTrace t(p.samples);
        t.assignSamples(m_block.data() + std::size_t(k) * std::size_t(p.samples));
        p.recentTraces.push_back(std::move(t));
    }
    m_profile = &p;
    m_samples = p.samples;
    m_first = first;
    m_count = got;
    return got;
}

int VisibleWindow::Load(CProfile& p, int first, int count)
{
    int last = 0;
    clip(p, first, last, count);
    if (holds(p, first, count))
        return 0;
    // The same checks as holds, without first and last: the held traces can still be reused.
    const bool same = m_profile == &p && m_samples == p.samples && int(p.recentTraces.size()) == m_count;
    // The overlap of old and new windows. Moving from 100..300 to 150..350 keeps 150..300.
    const int keepFrom = std::max(first, m_first), keepTo = std::min(last, m_first + m_count);
    // With no overlap, a changed profile or no samples, the whole window is read again.
    if (!same || keepFrom >= keepTo || p.samples <= 0)
        return loadAll(p, first, last);

    // Traces that left the window give their storage to those that enter.
    std::vector<CTrace> spare;
    // In that example, the 50 traces from 100 to 149 leave the front and become spares.
    for (int k = m_first; k < keepFrom; ++k) {
        spare.push_back(std::move(p.recentTraces.front()));
        p.recentTraces.pop_front();
    }
    for (int k = keepTo; k < m_first + m_count; ++k) {
        spare.push_back(std::move(p.recentTraces.back()));
        p.recentTraces.pop_back();
    }
    const auto take = [&](const std::int16_t* src) {
        CTrace t = spare.empty() ? CTrace(p.samples) : std::move(spare.back());
        if (!spare.empty())
            spare.pop_back();
        t.assignSamples(src);
        return t;
    };
    const std::size_t n = std::size_t(p.samples);
    int read = 0;
    if (first < keepFrom) {
        const int got = readBlock(p, first, keepFrom);
        read += got;
        if (got != keepFrom - first) // the file is not what was loaded: start again
            return read + loadAll(p, first, last);
        // Pushed to the front from last to first so the traces keep file order.
        for (int k = got - 1; k >= 0; --k)
            p.recentTraces.push_front(take(m_block.data() + std::size_t(k) * n));
    }
    // Reads the tail after the overlap, 300..350 in the example; a short read just leaves the
    // window shorter.
    const int got = readBlock(p, keepTo, last);
    read += got;
    for (int k = 0; k < got; ++k)
        p.recentTraces.push_back(take(m_block.data() + std::size_t(k) * n));
    m_first = first;
    // Counted from the deque itself, since the tail read may come up short.
    m_count = int(p.recentTraces.size());
    return read;
}
