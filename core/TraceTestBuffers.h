#pragma once
// One trace test's traces: 32 channels of up to 2048 samples and the number
// of samples each channel got (0: no trace).

#include <array>
#include <cstdint>
#include <vector>

struct TraceTestBuffers {
    static constexpr int kChannels = 32;
    static constexpr int kSamples = 2048;

    std::vector<std::int16_t> samples = std::vector<std::int16_t>(std::size_t(kChannels) * kSamples, 0);
    std::array<std::int16_t, kChannels> counts{};

    std::int16_t* channel(int c) { return samples.data() + std::size_t(c) * kSamples; }
    const std::int16_t* channel(int c) const { return samples.data() + std::size_t(c) * kSamples; }
};

