/*
 * Drains the link's sample ring on its own thread and turns its messages into traces, counters and
 * logged positions. Each message is read in place as a length word, a tag word (tag in the high
 * byte, channel or index in the low byte) and a payload. run calls pass until measuring is cleared
 * or a pass returns nonzero, and leaves that result in the shared noData or errorCode. Traces go
 * into each channel's trace ring under bufferLock, and trace-number messages attach positions to
 * buffered traces or park them in the pending table. keyboardTrace runs on the caller's thread and
 * shares counterLock with the polling pass.
 */
#include "CAcquisitionThread.h"

#include "CProfileSet.h"
#include "KV_Ethernet.h"
#include "PositionSource.h"
#include "ThreadMessages.h"

#include <chrono>

namespace {
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// With 10 ms per sleep, an empty ring is reported as no data after about 510 ms.
constexpr int kMaxNoDataSleeps = 51;
} // namespace

CAcquisitionThread::CAcquisitionThread(KV_Ethernet& link, CProfileSet& profiles, AcquisitionShared& shared,
                                       MessagePoster& poster, PositionSource* positions,
                                       const std::atomic<bool>& measuring, const std::atomic<bool>& stopping)
    : m_link(link), m_profiles(profiles), m_shared(shared), m_poster(poster), m_positions(positions),
      m_measuring(measuring), m_stopping(stopping)
{
}

CAcquisitionThread::~CAcquisitionThread() { join(); }

void CAcquisitionThread::start(const AcquisitionParams& params)
{
    // The thread reads m_p and the shared flags without a lock, so the previous thread must have
    // ended before they are overwritten.
    join();
    m_p = params;
    m_numbersSinceChannel0 = 0;
    m_shared.noData = false;
    m_shared.errorCode = 0;
    m_thread = std::thread(&CAcquisitionThread::run, this);
}

void CAcquisitionThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void CAcquisitionThread::run()
{
    m_shared.lastLoggedTime = 0;
    // If measuring is already cleared, the thread ends without setting noData or errorCode.
    if (!m_measuring.load())
        return;
    for (;;) {
        const int r = pass();
        if (r != 0) {
            // ResultNoData (-1) sets noData. Any other nonzero result (10, 11 or 12) becomes
            // errorCode.
            if (r == ResultNoData)
                m_shared.noData = true;
            else
                m_shared.errorCode = r;
            // The storing routine reports it and sets the panel busy.
            return;
        }
        if (!m_measuring.load())
            return;
    }
}

std::int32_t CAcquisitionThread::tracesFromWheel(std::uint32_t counter) const
{
    // The wheel counter is a signed count: rolled back past the start it is
    // below 0, not four thousand million.
    const std::int64_t cpt = std::max<std::uint32_t>(1, m_p.countsPerTrace);
    // Example: counter 0xFFFFFF9C is -100; with 10 counts per trace and direction -1 the result is
    // -10 * -1 = 10. Division truncates toward zero, so -15 counts give -1. A countsPerTrace of 0
    // is treated as 1.
    return std::int32_t(std::int64_t(std::int32_t(counter)) / cpt) * m_p.traceDirection;
}

int CAcquisitionThread::pass() { return m_p.triggerSource == 2 ? passKeyboard() : passStream(); }

int CAcquisitionThread::passKeyboard()
{
    {
        std::lock_guard lock(m_shared.counterLock);
        std::uint32_t v = 0;
        // Counter 16 is the one whose stream messages feed tracesFromWheel. If the read fails, the
        // trace counter keeps its old value. The read holds counterLock, so it cannot interleave
        // with keyboardTrace's SingleTrace.
        if (m_link.ReadCounter(16, v) == 0)
            m_shared.traceCounter = tracesFromWheel(v);
    }
    m_poster.post(msg::Counters);
    sleepMs(10);
    return 0;
}

std::uint32_t CAcquisitionThread::value32(std::uint32_t pos, int i) const
{
    const SampleRing& ring = m_link.ring();
    // Joins two payload words, high word first: words 0x0001 and 0x0002 give 0x00010002. i counts
    // words from the start of the payload.
    return (std::uint32_t(ring.word(pos + 2 + i)) << 16) | ring.word(pos + 3 + i);
}

void CAcquisitionThread::logCounters(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e)
{
    // The record takes the trace number (the fifth value here) first.
    m_profiles.positions.AppendCounters(e, a, b, c, d);
}

int CAcquisitionThread::passStream()
{
    SampleRing& ring = m_link.ring();
    // A cleared measuring returns 0, so run ends normally rather than reporting no data.
    for (int sleeps = 0; !ring.HasData(); ++sleeps) {
        if (!m_measuring.load())
            return 0;
        if (sleeps >= kMaxNoDataSleeps)
            return ResultNoData;
        sleepMs(10);
    }
    if (!m_measuring.load())
        return 0;

    // Per-pass values: the counter log below uses only what this pass read.
    m_h = m_m = m_o = 0;
    m_t = 0;
    for (;;) {
        const std::int32_t at = ring.Peek();
        // -1 means the ring is empty and ends the pass. Any other negative value stops the unit
        // and ends the thread.
        if (at == -1)
            break;
        if (at < 0) {
            m_link.StopAcquisition();
            return ResultIncomplete;
        }
        const auto pos = std::uint32_t(at);
        const std::uint32_t length = ring.word(pos);
        const std::uint16_t tagWord = ring.word(pos + 1);
        // Example: tag word 0x0310 gives tag 3 and index 16.
        const int tag = tagWord >> 8;
        const int c = tagWord & 0xFF;
        switch (tag) {
        case kv::kTagTrace:
            if (const int r = onTrace(pos, length, c); r != 0)
                return r;
            break;
        case kv::kTagTraceNumber:
            onTraceNumber(pos, length);
            break;
        case kv::kTagCounter: {
            const std::uint32_t v = value32(pos, 0);
            // Index 0 sets m, index 1 sets o and index 16 sets h, each signed by the trace
            // direction.
            const std::int32_t signedV = std::int32_t(v) * m_p.traceDirection;
            if (c == 0)
                m_m = signedV;
            else if (c == 1)
                m_o = signedV;
            else if (c == 16) {
                m_h = signedV;
                // Under the time trigger (1) the trace counter comes from the time counter, so the
                // wheel must not overwrite it.
                if (m_p.triggerSource != 1) {
                    std::lock_guard lock(m_shared.counterLock);
                    m_shared.traceCounter = tracesFromWheel(v);
                }
                // Counters is posted only when the wheel value changes, so a standing wheel posts
                // nothing.
                if (v != m_shared.lastDistanceCounter) {
                    m_shared.lastDistanceCounter = v;
                    m_poster.post(msg::Counters);
                }
            }
            break;
        }
        case kv::kTagTimeCounter:
            m_t = value32(pos, 0);
            if (m_p.triggerSource == 1) {
                {
                    std::lock_guard lock(m_shared.counterLock);
                    // Example: time 1000 with 50 counts per trace gives trace counter 20.
                    m_shared.traceCounter = std::int32_t(m_t / m_p.countsPerTrace);
                }
                m_poster.post(msg::Counters);
            }
            break;
        case kv::kTagWorkload:
            if (c == kv::kWorkloadIndex) {
                {
                    std::lock_guard lock(m_shared.workloadLock);
                    m_shared.workload = ring.word(pos + 2);
                }
                m_poster.post(msg::Workload);
            }
            break;
        case kv::kTagPanel:
            // Command 20 (3) goes out from the user-interface thread that
            // handles the message: a command waits for its reply, and this
            // thread must keep emptying the ring meanwhile.
            if (m_p.remoteControl) {
                const std::uint16_t flags = ring.word(pos + 2);
                // Both flags can be set in one message, and then both messages are posted.
                if (flags & 0x0800)
                    m_poster.post(msg::RemoteStop);
                if (flags & 0x2000)
                    m_poster.post(msg::RemoteMarker);
            }
            break;
        default:
            break;
        }
        // Only a Skip result of 1 moves to the next message. Anything else ends the thread with
        // ResultSkip.
        if (ring.Skip() != 1)
            return ResultSkip;
    }
    // Logs at most once per 129 time units: after 1000 has been logged, 1129 logs and 1128 does
    // not. The trace-number argument is 0 here.
    if (m_t > m_shared.lastLoggedTime + 128) {
        logCounters(m_h, std::int32_t(m_t), m_m, m_o, 0);
        m_shared.lastLoggedTime = m_t;
    }
    return 0;
}

int CAcquisitionThread::onTrace(std::uint32_t pos, std::uint32_t length, int channel)
{
    // Traces of channels beyond the parameter count or the profile set are counted and skipped.
    // This is not an error.
    if (channel >= m_p.channels || channel >= int(m_profiles.profiles.size())) {
        m_shared.ignoredMessages.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    CProfile& prof = *m_profiles.profiles[std::size_t(channel)];
    // Example: length 1026 gives 512 samples. A length below 2 gives 0 samples.
    const std::uint32_t n = (length >= 2 ? length - 2 : 0) / 2;
    // A length mismatch stops the unit and ends the thread with ResultTraceLength.
    if (int(n) != prof.samples) {
        m_link.StopAcquisition();
        return ResultTraceLength;
    }
    std::int32_t received;
    {
        std::lock_guard lock(m_shared.bufferLock);
        CMeaBuf& buf = *prof.buffer;
        // The head slot is filled in place and becomes visible to the storing routine only through
        // Push below.
        CTrace& slot = buf.headSlot();
        slot.clearStamps();
        // Copied word by word with the wrap test: no allocation per message.
        const SampleRing& ring = m_link.ring();
        const std::uint32_t size = ring.size();
        // The payload may wrap past the end of the ring, so the index restarts at 0 instead of
        // assuming contiguous words.
        std::uint32_t p = (pos + 2) % size;
        std::int16_t* out = slot.data();
        for (std::uint32_t i = 0; i < n; ++i) {
            out[i] = std::int16_t(ring.word(p));
            if (++p == size)
                p = 0;
        }
        // Each channel's first trace gets positions 0 and is marked valid. Channel 0's first trace
        // also logs a record with trace number 1.
        if (prof.tracesReceived == 0) {
            slot.positionA = slot.positionB = 0;
            slot.positionValid = 1;
            if (channel == 0)
                logCounters(0, 0, 0, 0, 1);
        }
        if (m_p.missedTraces && channel == 0) {
            // One trace-number message belongs between two traces of channel
            // 0 (before or after its own trace group). None since the last
            // one means it was lost: its number is skipped so that the next
            // message goes to its own trace, not to the one before.
            if (prof.tracesReceived >= 2 && m_numbersSinceChannel0 == 0) {
                // Example: channel 0's third trace arrives with no trace-number message since its
                // second. The counter is advanced once, so the next message's number lines up with
                // the third trace.
                ++m_shared.traceNumberCounter;
                m_shared.lostTraceNumbers.fetch_add(1, std::memory_order_relaxed);
            }
            m_numbersSinceChannel0 = 0;
        }
        if (m_p.missedTraces) {
            // Slot numbers count from 1 per channel. The first pending entry with this number
            // gives its positions. Its remaining count drops by one, and at zero the entry is
            // freed. pendingUsed shrinks only when the freed entry is the last one, so freed
            // entries in the middle stay as holes until reused.
            slot.traceNumber = prof.tracesReceived + 1;
            for (int i = 0; i < m_shared.pendingUsed; ++i) {
                PendingTraceNumber& e = m_shared.pending[std::size_t(i)];
                if (e.traceNumber == 0 || e.traceNumber != slot.traceNumber)
                    continue;
                slot.positionA = e.positionA;
                slot.positionB = e.positionB;
                slot.positionValid = 1;
                if (--e.remaining <= 0) {
                    e = {};
                    if (i == m_shared.pendingUsed - 1)
                        --m_shared.pendingUsed;
                }
                break;
            }
        }
        // A dropped trace still increments tracesReceived, so trace numbering counts it.
        if (buf.Push() == 0)
            m_shared.droppedTraces.fetch_add(1, std::memory_order_relaxed);
        received = ++prof.tracesReceived;
    }
    // This runs outside bufferLock and only for channel 0. CDELVA_Doc always hands the thread a
    // non-null source, so m_positions is not checked here.
    if (channel == 0 && !m_stopping.load() && m_positions->active())
        m_positions->requestPosition(received, true);
    return 0;
}

void CAcquisitionThread::onTraceNumber(std::uint32_t pos, std::uint32_t length)
{
    const std::int32_t e = std::int32_t(value32(pos, 0));
    const std::int32_t f = std::int32_t(value32(pos, 2));
    std::int32_t number;
    // Length 22 carries four values plus the trace number, stored +1 so it matches the 1-based
    // slot numbers. Length 10 carries two values and takes its number from traceNumberCounter. Any
    // other length is ignored, and the counter does not advance.
    if (length == 22) {
        const std::int32_t g = std::int32_t(value32(pos, 4));
        const std::int32_t h = std::int32_t(value32(pos, 6));
        number = std::int32_t(value32(pos, 8)) + 1;
        logCounters(e, f, g, h, number);
    } else if (length == 10) {
        std::lock_guard lock(m_shared.bufferLock);
        number = std::int32_t(m_shared.traceNumberCounter);
        logCounters(e, f, 0, 0, number);
    } else {
        return;
    }
    if (!m_p.missedTraces)
        return;
    std::lock_guard lock(m_shared.bufferLock);
    ++m_numbersSinceChannel0;
    const std::int32_t wanted = length == 22 ? number : std::int32_t(m_shared.traceNumberCounter);
    // Example: with 2 channels and only channel 0's trace still buffered, remaining ends at 1 and
    // an entry is parked for channel 1.
    int remaining = m_p.channels;
    for (auto& p : m_profiles.profiles) {
        CMeaBuf& buf = *p->buffer;
        // Walks only the occupied slots, from tail to head, wrapping at the slot count.
        for (int i = buf.tail(); i != buf.head(); i = (i + 1) % buf.slots()) {
            CTrace& s = buf.slot(i);
            if (s.traceNumber == wanted) {
                s.positionA = e;
                s.positionB = f;
                s.positionValid = 1;
                --remaining;
            }
        }
    }
    if (remaining > 0) {
        bool stored = false;
        // The first free entry (trace number 0) is used, and pendingUsed is raised to cover it.
        // With no free entry the information is lost and counted as overflow.
        for (int i = 0; i < AcquisitionShared::kPendingEntries; ++i) {
            PendingTraceNumber& entry = m_shared.pending[std::size_t(i)];
            if (entry.traceNumber != 0)
                continue;
            entry = {wanted, e, f, std::int16_t(remaining)};
            if (m_shared.pendingUsed < i + 1)
                m_shared.pendingUsed = i + 1;
            stored = true;
            break;
        }
        if (!stored)
            m_shared.pendingOverflow.fetch_add(1, std::memory_order_relaxed);
    }
    // Advanced only in missed-traces mode: the early return above skips it.
    ++m_shared.traceNumberCounter;
}

int CAcquisitionThread::keyboardTrace(int stacks)
{
    std::unique_lock trigger(m_trigger, std::defer_lock);
    // A busy trigger returns 0, the same as success.
    if (!trigger.try_lock_for(std::chrono::milliseconds(20)))
        return 0;
    {
        std::lock_guard lock(m_shared.counterLock);
        if (m_link.SingleTrace(stacks, m_p.channels) != 0)
            return 1;
    }
    SampleRing& ring = m_link.ring();
    for (;;) {
        const std::int32_t at = ring.Peek();
        if (at == -1)
            return 0;
        if (at < 0)
            return -5;
        const auto pos = std::uint32_t(at);
        const std::uint32_t length = ring.word(pos);
        const std::uint16_t tagWord = ring.word(pos + 1);
        const int channel = tagWord & 0xFF;
        // Only trace messages of known channels are stored. They get no trace number and no
        // position.
        if ((tagWord >> 8) == kv::kTagTrace && channel < m_p.channels &&
            channel < int(m_profiles.profiles.size())) {
            CProfile& prof = *m_profiles.profiles[std::size_t(channel)];
            const std::uint32_t n = (length >= 2 ? length - 2 : 0) / 2;
            std::lock_guard lock(m_shared.bufferLock);
            CMeaBuf& buf = *prof.buffer;
            CTrace& slot = buf.headSlot();
            const std::uint32_t size = ring.size();
            std::uint32_t p = (pos + 2) % size;
            // A short or long answer fills what fits; the slot keeps its length.
            const std::uint32_t copy = std::min<std::uint32_t>(n, std::uint32_t(prof.samples));
            for (std::uint32_t i = 0; i < copy; ++i) {
                slot.data()[i] = std::int16_t(ring.word(p));
                if (++p == size)
                    p = 0;
            }
            // The part of the slot not filled by a short answer is zeroed.
            for (std::uint32_t i = copy; i < std::uint32_t(prof.samples); ++i)
                slot.data()[i] = 0;
            ++prof.tracesReceived;
            if (buf.Push() == 0)
                m_shared.droppedTraces.fetch_add(1, std::memory_order_relaxed);
        }
        if (ring.Skip() != 1)
            return -5;
    }
}
