#pragma once
// A synthetic survey for the simulated unit: a direct wave at a fixed
// position of the unit's time base, dipping layers below it, buried pipes that
// show as hyperbolas moving with the wheel, attenuation, and noise that falls
// with the number of stacks. The same seed gives the same traces.

#include <cstdint>
#include <map>
#include <vector>

struct SceneConfig {
    std::uint16_t samples = 512;
    std::uint16_t frequencySteps = 10;
    std::uint16_t signalPosition = 0;
    int stacksLog2 = 2;
    bool operator==(const SceneConfig&) const = default;
};

class RadarScene {
public:
    // timeBaseUs: µs per time-base step; directWave: the unit-internal
    // time-base position of the direct wave.
    RadarScene(std::uint64_t seed, double timeBaseUs, std::uint32_t directWave);

    // One trace of one output channel. alongTrack in metres (the wheel);
    // traceIndex varies the noise.
    void render(int channel, double alongTrack, std::uint64_t traceIndex, const SceneConfig& cfg, std::int16_t* out,
                int n);

    void setTimeBase(double us);
    std::uint32_t directWavePosition() const { return m_directWave; }
    // Time in ns after the direct wave of sample i.
    double sampleTimeNs(const SceneConfig& cfg, int i) const;

    // The antenna's pulse at tNs from its peak (peak 1).
    static double pulse(double tNs);
    // The trace `acc` with the noise of that channel, trace and stacking,
    // clipped to the converter's range.
    void addNoise(const float* acc, int channel, std::uint64_t traceIndex, int stacksLog2, std::int16_t* out,
                  int n) const;

    static constexpr double kChannelSpacing = 0.075; // m between neighbouring channels
    static constexpr double kVelocity = 0.1;         // m/ns in the ground

private:
    const std::vector<float>& staticPart(int channel, const SceneConfig& cfg, int n);

    std::uint64_t m_seed;
    double m_timeBase;
    std::uint32_t m_directWave;
    SceneConfig m_cachedFor{};
    int m_cachedLength = -1;
    std::map<int, std::vector<float>> m_static;
    std::vector<float> m_acc; // reused for every trace
};
