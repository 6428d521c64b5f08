/*
 * Turns tone sequences into 16-bit mono samples and plays them on the default ALSA device on a
 * thread of their own. play renders the samples on the caller's thread, then starts a thread that
 * writes them and stores the outcome in m_lastPlayed. m_busy turns away a new sequence while one
 * still plays, and the mutex keeps play and wait from touching the single thread member at once.
 * Without ALSA in the build, play and the device write return false.
 */
#include "TonePlayer.h"

#include <algorithm>
#include <cmath>

#ifdef DELVA_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace {
constexpr int kRate = 22050;

#ifdef DELVA_HAVE_ALSA
// ALSA reports a missing card on standard error, line after line; a sound
// that cannot play is not worth the operator's console.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif
constexpr double kPi = 3.14159265358979323846;

bool writeToDevice(const std::vector<std::int16_t>& pcm)
{
#ifdef DELVA_HAVE_ALSA
    // A function-local static, so the silent handler is installed once, on the first write, even
    // with several players.
    static const bool quiet = [] {
        snd_lib_error_set_handler(&quietAlsa);
        return true;
    }();
    (void)quiet;
    snd_pcm_t* dev = nullptr;
    if (snd_pcm_open(&dev, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    // Non-blocking only to open: a missing or busy device must not stall.
    snd_pcm_nonblock(dev, 0);
    // One channel at kRate, ALSA resampling allowed, 100000 µs (100 ms) latency; a refused setup
    // skips the write loop but still closes the device.
    bool ok = snd_pcm_set_params(dev, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                                 100000) == 0;
    std::size_t done = 0;
    while (ok && done < pcm.size()) {
        snd_pcm_sframes_t n = snd_pcm_writei(dev, pcm.data() + done, pcm.size() - done);
        // Recovery from an underrun or suspend is tried once per failed write; a result still
        // negative ends the loop.
        if (n < 0)
            n = snd_pcm_recover(dev, int(n), 1);
        if (n < 0)
            ok = false;
        else
            done += std::size_t(n);
    }
    // Drain blocks until the queued samples have sounded, so closing does not cut the tone short.
    if (ok)
        snd_pcm_drain(dev);
    snd_pcm_close(dev);
    return ok;
#else
    (void)pcm;
    return false;
#endif
}
} // namespace

std::vector<std::int16_t> SynthesiseTones(const std::vector<Tone>& tones, int rate)
{
    std::vector<std::int16_t> out;
    if (rate <= 0)
        return out;
    // About 4 ms of fade: 22050 * 4 / 1000 = 88 samples; at least 1, so the ramp never divides by
    // zero.
    const int fade = std::max(1, rate * 4 / 1000);
    for (const Tone& t : tones) {
        // Long arithmetic keeps large durations from overflowing; 200 ms at 22050 Hz gives 4410
        // samples, and anything past 5 s is cut.
        const int n = int(std::clamp<long>(long(t.durationMs) * rate / 1000, 0, rate * 5L));
        for (int i = 0; i < n; ++i) {
            double v = 0.0;
            // A frequency of 0, below 0 or at or above half the rate gives silence of the same
            // length.
            if (t.frequencyHz > 0 && t.frequencyHz < rate / 2) {
                const double edge = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
                v = 0.5 * edge * std::sin(2.0 * kPi * t.frequencyHz * i / rate);
            }
            out.push_back(std::int16_t(std::lround(v * 32767.0)));
        }
    }
    return out;
}

AlsaTonePlayer::AlsaTonePlayer() = default;

// Joining here keeps the playing thread from outliving the object it writes m_busy and
// m_lastPlayed into.
AlsaTonePlayer::~AlsaTonePlayer() { wait(); }

void AlsaTonePlayer::wait()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        m_thread.join();
}

bool AlsaTonePlayer::play(const std::vector<Tone>& tones)
{
#ifndef DELVA_HAVE_ALSA
    (void)tones;
    return false;
#else
    std::lock_guard lock(m_mutex);
    // A sound still playing is not queued behind: the next one comes soon enough.
    if (m_busy.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_busy = true;
    m_thread = std::thread([this, pcm = SynthesiseTones(tones, kRate)] {
        m_lastPlayed = writeToDevice(pcm);
        m_busy = false;
    });
    return true;
#endif
}
