/*
 * Turns the displayed channel's profile into the measurement record and the sample block the
 * filter manager reads.
 */
#include "FilterPreview.h"

#include "CProfileSet.h"

#include <algorithm>

MeasureInfo MeasureInfoOf(const CProfile& p)
{
    MeasureInfo m{};
    m.samples = p.samples;
    m.traces = 0;
    m.frequency = p.frequency;
    m.reserved = 0.0;
    m.antennaSeparation = p.antennaSeparation;
    m.interval = p.interval;
    // Trigger mode 1 marks a time interval; every other mode gives kind 0.
    m.intervalKind = p.triggerMode == 1 ? 1 : 0;
    return m;
}

std::vector<std::int16_t> FilterPreviewBlock(const CProfileSet& set, int count, MeasureInfo& info)
{
    if (!set.isOpen || set.profiles.empty())
        return {};
    // An out-of-range channel is clamped: 5 with three profiles picks 2, -1 picks 0.
    const int ch = std::clamp(set.displayedChannel, 0, int(set.profiles.size()) - 1);
    const CProfile& p = *set.profiles[std::size_t(ch)];
    info = MeasureInfoOf(p);
    const int have = int(p.recentTraces.size());
    // A negative count takes every recent trace; a larger count is capped at those held.
    const int n = count < 0 ? have : std::min(count, have);
    if (n <= 0 || p.samples <= 0)
        return {};
    std::vector<std::int16_t> block(std::size_t(n) * std::size_t(p.samples), 0);
    p.CopyWindow(block.data(), 0, n);
    info.traces = n;
    return block;
}
