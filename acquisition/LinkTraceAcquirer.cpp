/*
 * Runs one trace test against the control unit: reconnect if needed, configure, fire a single
 * trace over the channels and read the chosen channel's traces from the sample ring. Each fault is
 * shown as a beep and an alert. The return is 0, SingleTrace's error code, or kFaultyTransfer.
 */
#include "LinkTraceAcquirer.h"

#include "KV_Ethernet.h"
#include "MeasurementUi.h"
#include "TraceRingReader.h"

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
    // The reconnect's outcome is not checked here; a dead link shows up as a SingleTrace failure
    // below.
    if (!m_link.isConnected()) {
        std::lock_guard lock(m_linkLock);
        m_link.Connect(true); // sets the link's connected flag from the outcome
    }
    out.counts.fill(0);
    // Without a channel-count callback eight channels are used; without the other callbacks the
    // beeper is 0 and simulation is off.
    const int channels = m_settings.channelCount ? m_settings.channelCount() : 8;
    m_link.Beeper(std::uint32_t(m_settings.beeper ? m_settings.beeper() : 0));
    m_link.Configure(set, m_settings.simulationMode && m_settings.simulationMode());

    int result = m_link.SingleTrace(set.stacks, channels);
    // A failed trigger marks the link disconnected under the lock, so the next test reconnects.
    if (result != 0) {
        fault(kNoContactText);
        std::lock_guard lock(m_linkLock);
        m_link.setConnected(false);
    } else if (const int err = traceRing::readTestTraces(m_link.ring(), set.samples, channel, channels, out); err != 0) {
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
        // Module numbers are shown counting from 1.
        const StatusEntry e = m_link.lastStatus();
        char text[160];
        std::snprintf(text, sizeof text,
                      "Measurement Error! Module %d Error. Check antenna connection and the module. (code 05 %d %d)",
                      int(e.module) + 1, int(e.word2), int(e.word3));
        fault(text);
    }
    return result;
}
