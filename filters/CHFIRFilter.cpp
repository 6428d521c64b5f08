/*
 * Holds the HFIR filter's file keywords, parameter list and filtering. Apply copies the whole
 * block to the output first. From the start sample onward, it takes groups of kLanes neighbouring
 * sample rows and works across traces: it removes a box mean of radius H/2 as background, then
 * smooths with radius L/2. The result is written over the copy, so samples before the start stay
 * unfiltered.
 */
#include "CHFIRFilter.h"

#include "CLineReader.h"
#include "CLineWriter.h"
#include "RunningSums.h"

#include <algorithm>
#include <cstring>
#include <vector>

bool CHFIRFilter::Load(CLineReader& in)
{
    // The keywords are read in this order because the lookup moves forward only, so a file with
    // START before LOW fails.
    return in.ReadInt("LOW", low) && in.ReadInt("HIGH", high) && in.ReadInt("START", start);
}

bool CHFIRFilter::Save(CLineWriter& out) const
{
    out.Int("LOW", low);
    out.Int("HIGH", high);
    return out.Int("START", start);
}

void CHFIRFilter::GetInfo(FilterInfo* info)
{
    FilterParam* p = BeginInfo(info, 3);
    Param(&p[0], "Low", FILTERPARAM_INT, &low, nullptr, &SetInRange<&CHFIRFilter::low, 0, 500>);
    Param(&p[1], "High", FILTERPARAM_INT, &high, nullptr, &SetInRange<&CHFIRFilter::high, 0, 500>);
    Param(&p[2], "Start", FILTERPARAM_INT, &start, nullptr, &SetInRange<&CHFIRFilter::start, 0, 4096>);
}

bool CHFIRFilter::Apply(const float* in, float* out, const MeasureInfo* info)
{
    const std::size_t total = BlockValues(info);
    if (!total)
        return true;
    const int T = info->traces, n = info->samples;
    // Both widths are limited by the trace count: with 20 traces, high 30 gives H = 10 and low 25
    // gives L = 10.
    const int32_t H = T < high ? T / 2 : high;
    const int32_t L = low >= T ? T / 2 : low;
    std::memcpy(out, in, total * sizeof(float));
    // If either width is 2 or less, the output is the plain copy.
    if (H <= 2 || L <= 2)
        return true;
    const int first = std::clamp(start, 0, n);
    // kLanes neighbouring sample rows at a time, interleaved trace by trace.
    const std::size_t size = static_cast<std::size_t>(T) * kLanes;
    std::vector<double> rows(size), mean(size), prefix(size + kLanes);
    for (int s0 = first; s0 < n; s0 += kLanes) {
        const int lanes = std::min(kLanes, n - s0);
        for (int t = 0; t < T; ++t) {
            const float* src = in + static_cast<std::size_t>(t) * n + s0;
            // In a short last group, unused lanes repeat the group's last real sample. Those lanes
            // are never written back.
            for (int l = 0; l < kLanes; ++l)
                rows[static_cast<std::size_t>(t) * kLanes + l] = src[std::min(l, lanes - 1)];
        }
        ClippedBoxMeanLanes(rows.data(), T, H / 2, mean.data(), prefix.data());
        for (std::size_t i = 0; i < size; ++i)
            rows[i] -= mean[i];
        ClippedBoxMeanLanes(rows.data(), T, L / 2, mean.data(), prefix.data());
        for (int t = 0; t < T; ++t) {
            float* dst = out + static_cast<std::size_t>(t) * n + s0;
            for (int l = 0; l < lanes; ++l)
                dst[l] = static_cast<float>(mean[static_cast<std::size_t>(t) * kLanes + l]);
        }
    }
    return true;
}
