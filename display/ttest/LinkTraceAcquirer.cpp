/*
 * Takes one test measurement over the link and copies the returned traces into the test buffers.
 * RunTest connects if needed, configures the link, asks for one trace, drains the sample ring
 * through readTraces, then reports every queued module status. The link's connected state is
 * changed only under the shared link lock, and every fault both beeps and raises an alert.
 */
#include "LinkTraceAcquirer.h"

#include "KaldorProtocol.h"
#include "KV_Ethernet.h"
#include "MeasurementUi.h"

#include <algorithm>
#include <cstdio>

LinkTraceAcquirer::LinkTraceAcquirer(KV_Ethernet& link, MeasurementUi& ui, std::mutex& linkLock, Settings settings)
    : m_link(link), m_ui(ui), m_linkLock(linkLock), m_settings(std::move(settings))
{
}

void LinkTraceAcquirer::fault(const std::string& text)
{
    m_ui.beep(100, 100);
    m_ui.alert(text);
}

int LinkTraceAcquirer::RunTest(const ParameterSet& set, int channel, TraceTestBuffers& out)
{
    if (!m_link.isConnected()) {
        std::lock_guard lock(m_linkLock);
        m_link.Connect(true); // sets the link's connected flag from the outcome
    }
    out.counts.fill(0);
    // The settings callbacks are optional: with no channel count the test uses 8, and with no
    // beeper setting it uses 0.
    const int channels = m_settings.channelCount ? m_settings.channelCount() : 8;
    m_link.Beeper(std::uint32_t(m_settings.beeper ? m_settings.beeper() : 0));
    m_link.Configure(set, m_settings.simulationMode && m_settings.simulationMode());

    // A nonzero result marks the link disconnected, so the next test connects again.
    int result = m_link.SingleTrace(set.stacks, channels);
    if (result != 0) {
        fault(kNoContactText);
        std::lock_guard lock(m_linkLock);
        m_link.setConnected(false);
    } else if (const int err = readTraces(set, channel, out, channels); err != 0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Measurement Error! Ethernet malfunction. Could be PC, Kaldor or Ethernet cable. (code 03 %d)",
                      err);
        fault(text);
        result = kFaultyTransfer;
    }

    // Every module status entry is reported here, whatever its words; the
    // traces that came are still the test's result.
    while (m_link.TakeStatus() == 1) {
        const StatusEntry e = m_link.lastStatus();
        char text[160];
        std::snprintf(text, sizeof text,
                      "Measurement Error! Module %d Error. Check antenna connection and the module. (code 05 %d %d)",
                      int(e.module) + 1, int(e.word2), int(e.word3));
        fault(text);
    }
    return result;
}

int LinkTraceAcquirer::readTraces(const ParameterSet& set, int channel, TraceTestBuffers& out, int channels)
{
    SampleRing& ring = m_link.ring();
    // Channels beyond the test's 32 buffers are passed over like foreign ones.
    const int kept = std::min(channels, TraceTestBuffers::kChannels);
    for (;;) {
        const std::int32_t p = ring.Peek();
        if (p == -1)
            return 0;
        if (p < 0)
            return ErrPeek;
        const auto pos = std::uint32_t(p);
        // The second word carries the tag in its high byte and the channel in its low byte;
        // entries with another tag or a channel past the kept count are only skipped.
        const std::uint16_t length = ring.word(pos);
        const std::uint16_t tagIndex = length >= 2 ? ring.word(pos + 1) : 0;
        const int tag = tagIndex >> 8;
        const int c = tagIndex & 0xFF;
        if (length >= 2 && tag == kv::kTagTrace && c < kept) {
            const int n = (length - 2) / 2;
            // A trace longer than the buffer is as wrong as one of the wrong length.
            if (n != set.samples || n > TraceTestBuffers::kSamples)
                return ErrLength;
            out.counts[std::size_t(c)] = std::int16_t(n);
            // counts records the length of every kept channel, but samples are copied only for the
            // requested channel, or for all channels with −1.
            if ((channel == -1 || channel == c) && n > 0) {
                std::int16_t* dst = out.channel(c);
                for (int i = 0; i < n; ++i)
                    dst[i] = std::int16_t(ring.word(pos + 2 + std::uint32_t(i)));
            }
        }
        if (ring.Skip() != 1)
            return ErrSkip;
    }
}
