#pragma once
// Short tones for the operator: synthesised here and played through the sound
// card (ALSA) on a thread of their own, so the caller never waits. Without a
// card, or without ALSA in the build, a play fails quietly and says so by
// returning false.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct Tone {
    int frequencyHz = 0; // 0: silence
    int durationMs = 0;
};

// The samples of a tone sequence, 16-bit mono at `rate`; every tone fades in
// and out over a few milliseconds so that it does not click.
std::vector<std::int16_t> SynthesiseTones(const std::vector<Tone>& tones, int rate);

class TonePlayer {
public:
    virtual ~TonePlayer() = default;
    // Starts the sequence; false when it cannot be played (no device, or one
    // still playing).
    virtual bool play(const std::vector<Tone>& tones) = 0;
};

// Plays on the "default" ALSA device.
class AlsaTonePlayer final : public TonePlayer {
public:
    AlsaTonePlayer();
    ~AlsaTonePlayer() override;
    bool play(const std::vector<Tone>& tones) override;
    // Whether the last sequence reached the device (after it ended).
    bool lastPlayed() const { return m_lastPlayed.load(); }
    void wait();

private:
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_lastPlayed{false};
};
