// The simulated unit: frames from the computer and the commands they carry.
#include "KaldorSimulator.h"

#include "ByteOrder.h"
#include "KaldorSimulatorFlags.h"
#include "SurveyRun.h"

#include <algorithm>
#include <bit>
#include <cstring>

using namespace kv;
using namespace simflags;

void KaldorSimulator::handleFrame(const std::uint8_t* f, std::size_t len)
{
    std::lock_guard lock(m_mutex);
    // Everything up to the last parameter must be there.
    if (len < kOffParam1 + 20 || be16(f + kOffEtherType) != kEtherType)
        return;
    // Only frames addressed to the unit's own address or to broadcast are taken; a silent unit
    // then ignores them entirely, counting nothing.
    const bool toUs = std::memcmp(f + kOffDest, m_opt.address.data(), 6) == 0;
    const bool broadcast = std::memcmp(f + kOffDest, kBroadcast.data(), 6) == 0;
    if (!toUs && !broadcast)
        return;
    if (m_silent)
        return;
    // Every accepted frame sets the host, which is where all later frames go.
    std::memcpy(m_st.host.data(), f + kOffSrc, 6);
    std::uint32_t p[5];
    for (int i = 0; i < 5; ++i)
        p[i] = be32(f + kOffParam1 + 4 * i);
    ++m_stats.commands;
    // While a late stop is pending, commands are counted but queued in arrival order; poll runs
    // them after it answers the stop.
    if (m_stopPending) {
        DeferredCommand d{be16(f + kOffSequence), std::int16_t(be16(f + kOffCommand)), be16(f + kOffParam0), {}};
        std::copy(p, p + 5, d.p);
        m_deferred.push_back(d);
        return;
    }
    handleCommand(be16(f + kOffSequence), std::int16_t(be16(f + kOffCommand)), be16(f + kOffParam0), p);
}

void KaldorSimulator::handleCommand(std::uint16_t seq, int code, std::uint16_t p0, const std::uint32_t* p)
{
    std::uint8_t pay[8] = {};
    auto put32 = [&](std::uint32_t v) { putBe32(pay, v); };
    bool answer = true;
    const auto now = Clock::now();
    switch (code) {
    case CmdDiscover: pay[0] = pay[1] = 0xFF; break;
    case CmdLinkCheck: break;
    case CmdKeepAlive: answer = false; break;
    case CmdMode100: m_st.mode100 = p[0]; break;
    case CmdSamples: m_st.samples = std::uint16_t(std::clamp<std::uint32_t>(p[0], 1, 8192)); break;
    // Only the low byte counts, capped at 15.
    case CmdStacks: m_st.stacksLog2 = int(std::min<std::uint32_t>(p[0] & 0xFF, 15)); break;
    case CmdSignalPosition: m_st.signalPosition = std::uint16_t(p[0]); break;
    case CmdFrequencySteps: m_st.frequencySteps = std::uint16_t(p[0]); break;
    case CmdTrigger:
        if (p[0] == 'W' || p[0] == 'T' || p[0] == 'I')
            m_st.trigger = char(p[0]);
        break;
    // At least 1, so the time period and the wheel step are never zero.
    case CmdCountsPerTrace: m_st.countsPerTrace = std::max<std::uint32_t>(p[0], 1); break;
    case CmdModes:
        m_st.bidirectional = p[0] != 0;
        m_st.missedTraces = p[1] != 0;
        break;
    // Direction is the sign of the signed value; 0 counts as forward.
    case CmdDirection: m_st.direction = std::int32_t(p[0]) < 0 ? -1 : 1; break;
    case CmdStart:
        // The start is answered before acquisition begins; triggers fire only from poll, under the
        // same lock, so no trace can precede this reply.
        reply(seq, pay);
        answer = false;
        m_st.acquiring = true;
        m_st.distanceCounter = 0;
        m_st.timeCounter = 0;
        m_wheelCounts = 0.0;
        m_lastTriggerCounter = 0;
        m_triggersSinceStart = 0;
        m_startTime = m_lastPoll = now;
        if (m_survey)
            m_survey->started(now);
        // Time triggers count 1024 per second: countsPerTrace 512 puts the first trigger 0.5 s
        // after the start, and poll keeps that period.
        m_nextTimeTrigger = now + std::chrono::nanoseconds(std::int64_t(m_st.countsPerTrace * 1e9 / 1024.0));
        break;
    case CmdStop:
        // A late-stop fault is used once: triggers continue for its delay and poll sends the
        // answer then; otherwise acquisition stops and the answer is immediate.
        if (m_stopLateMs > 0 && m_st.acquiring && !m_stopPending) {
            // Triggers go on until the stop takes effect; the answer follows them.
            m_stopPending = true;
            m_stopAt = now + std::chrono::milliseconds(m_stopLateMs);
            m_stopSequence = seq;
            m_stopLateMs = 0;
            answer = false;
        } else if (!m_stopPending) {
            m_st.acquiring = false;
        }
        break;
    case CmdSingleTrace:
        // The traces go first: the reply, a message of its own, is what makes
        // the last trace complete on the computer's side.
        fire(true, m_st.distanceCounter, m_st.timeCounter);
        break;
    case CmdBeeper: m_st.beeper = p[0]; break;
    case CmdPanelLamps:
        m_st.lampMask = p[0];
        m_st.lampState = p[1];
        m_st.lampMode = p[2];
        break;
    case CmdRepRate: m_st.repRate = p[0]; break;
    case CmdChannelCounts:
        m_st.tableEntries[0] = std::uint16_t(p[0]);
        m_st.tableEntries[1] = std::uint16_t(p[2]);
        // New counts start a fresh upload of the slot table.
        m_st.slotTable.clear();
        break;
    case CmdSequence:
        m_currentSequence = int(p[0]);
        m_currentTable = p[1] ? 1 : 0;
        break;
    // Sequence and transmitter set the context that each following receiver command appends as a
    // slot; transmitter and receiver are stored one above the sent value.
    case CmdTransmitter: m_currentTransmitter = int(p[0]) + 1; break;
    case CmdReceiver:
        // Past kMaxSlots, receivers are dropped but still answered. The output channel is p0 read
        // as signed 16-bit, so 0xFFFF gives -1, a slot without a channel.
        if (m_st.slotTable.size() < kMaxSlots)
            m_st.slotTable.push_back({m_currentTable, m_currentSequence, m_currentTransmitter, int(p[0]) + 1,
                                  int(std::int16_t(p0))});
        break;
    case CmdPanelFlags:
        putBe16(pay, m_panelFlags);
        // Start and stop presses are cleared once reported, so each is seen once.
        m_panelFlags &= std::uint16_t(~(kPanelStart | kPanelStop));
        break;
    // Only counter 16 is the wheel counter; any other asks for zero.
    case CmdCounter: put32(p0 == 16 ? std::uint32_t(m_st.distanceCounter) : 0u); break;
    case CmdTimeCounter: put32(m_st.timeCounter); break;
    case CmdFirmware: put32(m_opt.firmware); break;
    case CmdTimeBase: {
        // The time base goes out as the raw bits of the double, lowest byte first, unlike the
        // big-endian values elsewhere.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(m_opt.timeBase);
        for (int i = 0; i < 8; ++i)
            pay[i] = std::uint8_t(bits >> (8 * i));
        break;
    }
    default: break; // 9, 10, 23, 25, 44 and anything else: acknowledged
    }
    if (answer)
        reply(seq, pay);
}

