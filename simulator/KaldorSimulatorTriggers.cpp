// The simulated unit: wheel, time and single triggers, and the traces they fire.
#include "KaldorSimulator.h"

#include "ByteOrder.h"
#include "KaldorSimulatorFlags.h"
#include "SurveyRun.h"

#include <algorithm>
#include <cmath>

using namespace kv;
using namespace simflags;

void KaldorSimulator::applyChannelFault(int channel, std::int16_t* x, int n)
{
    for (const auto& [ch, fault] : m_channelFaults) {
        if (ch != channel)
            continue;
        // Its own noise source, so the other channels' traces stay as they were.
        std::uint64_t s = (m_traceIndex * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(channel) << 40) ^ 0xD1B54A32D192ED03ull;
        auto next = [&s] {
            s ^= s << 13;
            s ^= s >> 7;
            s ^= s << 17;
            return s;
        };
        for (int i = 0; i < n; ++i) {
            double v = x[i];
            switch (fault) {
            case SimFault::ChannelFlat: // a dead receiver: its offset and the last bit
                v = 120.0 + double(next() & 1);
                break;
            case SimFault::ChannelSaturated: // overdriven: gain and a strong hum, clipped by the converter
                v = v * 12.0 + 40000.0 * std::sin(double(i) * (2.0 * 3.14159265358979 / 64.0));
                break;
            case SimFault::ChannelNoisy: {
                const std::uint64_t r = next();
                const double u = (double(r & 0xFFFF) + double((r >> 16) & 0xFFFF) + double((r >> 32) & 0xFFFF) +
                                  double((r >> 48) & 0xFFFF)) / 65536.0 - 2.0;
                v += u * 6000.0;
                break;
            }
            default: break;
            }
            x[i] = std::int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    }
}

void KaldorSimulator::renderSurvey(int channel, const WalkPose& pose, const SceneConfig& cfg, int n)
{
    if (n <= 0)
        return;
    // The channel's midpoint: where the program's array puts it, else from
    // the slot that fires it.
    int tx = channel + 1, rx = channel + 1;
    for (const SimSlot& s : m_st.slotTable)
        if (s.outputChannel == channel) {
            tx = s.transmitter;
            rx = s.receiver;
            break;
        }
    const ScenePoint at = m_survey->channelAt(pose, channel, tx, rx);
    const double t0 = m_scene.sampleTimeNs(cfg, 0);
    const double dt = m_scene.sampleTimeNs(cfg, 1) - t0;
    m_surveyTrace.resize(std::size_t(n));
    m_survey->render(at, t0, dt, m_surveyTrace.data(), n);
    m_scene.addNoise(m_surveyTrace.data(), channel, m_traceIndex++, cfg.stacksLog2, m_trace.data(), n);
}

void KaldorSimulator::fire(bool single, std::int32_t distance, std::uint32_t time)
{
    if (m_silent)
        return;
    ++m_stats.triggers;
    if (!single) {
        ++m_triggersSinceStart;
        if (m_st.trigger == 'T')
            sendValue32(kTagTimeCounter, 0, time);
        else
            sendValue32(kTagCounter, 16, std::uint32_t(distance));
        // The first trace of a measurement needs no trace-number information.
        if (m_st.missedTraces && m_triggersSinceStart > 1) {
            const std::uint16_t b[4] = {std::uint16_t(std::uint32_t(distance) >> 16), std::uint16_t(distance),
                                        std::uint16_t(time >> 16), std::uint16_t(time)};
            if (m_loseNumber > 0) {
                // Lost on the line: its message number is used, nothing arrives.
                --m_loseNumber;
                ++m_msgSeq;
            } else {
                sendMessage(kTagTraceNumber, 0, b, 4);
            }
        }
    }
    SceneConfig cfg;
    cfg.samples = m_st.samples;
    cfg.frequencySteps = m_st.frequencySteps;
    cfg.signalPosition = m_st.signalPosition;
    cfg.stacksLog2 = m_st.stacksLog2;
    const double along = double(distance) * m_st.direction / m_countsPerMetre;
    // Over a survey: where the array stands at this trigger.
    WalkPose pose;
    if (m_survey) {
        if (single || m_st.trigger == 'I')
            pose = m_survey->atNow(Clock::now());
        else if (m_st.trigger == 'T')
            pose = m_survey->atStartPlus(double(time) / 1024.0);
        else
            pose = m_survey->atWheel(along);
    }
    for (int ch : channelsLocked()) {
        int n = m_st.samples;
        if (m_short > 0) {
            --m_short;
            n -= 1;
        }
        m_trace.resize(std::size_t(std::max(n, 0)));
        if (m_survey)
            renderSurvey(ch, pose, cfg, n);
        else
            m_scene.render(ch, along, m_traceIndex++, cfg, m_trace.data(), n);
        if (!m_channelFaults.empty())
            applyChannelFault(ch, m_trace.data(), n);
        sendMessage(kTagTrace, std::uint8_t(ch), reinterpret_cast<const std::uint16_t*>(m_trace.data()),
                    m_trace.size());
        ++m_stats.traces;
    }
    // A module report the link sees only once the traces were sent (a link
    // empties its queues before it asks for a single trace).
    for (const PendingStatus& st : m_pendingStatus)
        sendStatus(st.module, 0, st.word2, st.word3);
    m_pendingStatus.clear();
    if (!single) {
        const std::uint16_t load = std::uint16_t(std::min<std::uint32_t>(m_st.countsPerTrace, 0xFFFF));
        sendMessage(kTagWorkload, kWorkloadIndex, &load, 1);
        if (m_pendingStreamFlags) {
            sendMessage(kTagPanel, 0, &m_pendingStreamFlags, 1);
            m_pendingStreamFlags = 0;
        }
    }
}

void KaldorSimulator::advanceWheel(Clock::time_point now)
{
    const double dt = std::chrono::duration<double>(now - m_lastPoll).count();
    m_lastPoll = now;
    if (m_survey)
        m_wheelCounts = m_survey->wheelSinceStart(now) * m_countsPerMetre; // the walk turns the wheel
    else if (dt > 0)
        m_wheelCounts += m_wheelSpeed * m_countsPerMetre * dt;
    // The unit counts in the direction it was told (command 8).
    m_st.distanceCounter =
        std::int32_t(std::llround(std::clamp(m_wheelCounts, -2.1e9, 2.1e9))) * std::int32_t(m_st.direction);
    m_st.timeCounter = std::uint32_t(std::chrono::duration<double>(now - m_startTime).count() * 1024.0);
}

void KaldorSimulator::poll(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_stopPending && now >= m_stopAt) {
        m_stopPending = false;
        m_st.acquiring = false;
        const std::uint8_t none[8] = {};
        reply(m_stopSequence, none);
        std::vector<DeferredCommand> later;
        later.swap(m_deferred);
        for (const DeferredCommand& d : later)
            handleCommand(d.seq, d.code, d.p0, d.p);
    }
    if (!m_st.acquiring || m_silent) {
        m_lastPoll = now;
        return;
    }
    advanceWheel(now);
    int fired = 0;
    if (m_st.trigger == 'T') {
        const auto period = std::chrono::nanoseconds(std::int64_t(m_st.countsPerTrace * 1e9 / 1024.0));
        while (now >= m_nextTimeTrigger && fired < kMaxTriggersPerPoll) {
            // Each trace carries the time of its own trigger, even when it is sent late.
            const double at = std::chrono::duration<double>(m_nextTimeTrigger - m_startTime).count();
            fire(false, m_st.distanceCounter, std::uint32_t(std::llround(at * 1024.0)));
            m_nextTimeTrigger += period;
            ++fired;
        }
        if (now >= m_nextTimeTrigger)
            ++m_stats.lateTriggers;
    } else if (m_st.trigger == 'W') {
        const std::int64_t cpt = m_st.countsPerTrace;
        for (; fired < kMaxTriggersPerPoll; ++fired) {
            const std::int64_t moved = std::int64_t(m_st.distanceCounter) - m_lastTriggerCounter;
            if (m_st.bidirectional) {
                if (std::llabs(moved) < cpt)
                    break;
                m_lastTriggerCounter += moved > 0 ? cpt : -cpt;
            } else {
                // Backwards: the next trace waits until the wheel is past the last one again.
                if (moved < cpt)
                    break;
                m_lastTriggerCounter += cpt;
            }
            fire(false, std::int32_t(m_lastTriggerCounter), m_st.timeCounter);
        }
        if (fired == kMaxTriggersPerPoll)
            ++m_stats.lateTriggers;
    }
    // Over a survey the array stands still at the starts and ends: the unit
    // keeps reporting its wheel counter, so the link still hears it.
    if (m_survey && m_st.trigger == 'W') {
        if (fired > 0)
            m_lastCounterReport = now;
        else if (now - m_lastCounterReport >= std::chrono::milliseconds(100)) {
            sendValue32(kTagCounter, 16, std::uint32_t(m_st.distanceCounter));
            m_lastCounterReport = now;
        }
    }
    // Buttons pressed without traces to carry them still reach the computer.
    if (fired == 0 && m_pendingStreamFlags) {
        sendMessage(kTagPanel, 0, &m_pendingStreamFlags, 1);
        m_pendingStreamFlags = 0;
    }
}
