// The command exchange: one command frame out, its reply matched by sequence
// number, and the queues the receive thread fills.
#include "KV_Ethernet.h"

#include <array>
#include <chrono>
#include <thread>

namespace {
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

// ---------------------------------------------------------------- commands

int KV_Ethernet::Send(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3,
                      std::uint32_t p4, std::uint32_t p5)
{
    // The device pointer is copied, so a close during the send cannot destroy the device in use.
    auto dev = device();
    if (!dev)
        return SendNoCapture;
    std::array<std::uint8_t, kv::kCommandFrameSize> bytes;
    {
        std::lock_guard lock(m_frameMutex);
        // The sequence is advanced before filling. Since m_sequence starts at 1, the first frame
        // carries 2, and the count wraps as a 16-bit value.
        ++m_sequence;
        // A discover always goes to broadcast. The stored destination is also set back to
        // broadcast, so later frames use it until it is set again.
        if (code == kv::CmdDiscover)
            m_addresses.setDestination(kv::kBroadcast);
        m_frame.setDestination(m_addresses.destination());
        m_frame.fill(m_sequence, code, p0, p1, p2, p3, p4, p5);
        bytes = m_frame.bytes();
    }
    const bool ok = dev->send(bytes.data(), bytes.size());
    sleepMs(1);
    return ok ? 0 : SendRefused;
}

int KV_Ethernet::SendNoWait(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3)
{
    int rc;
    {
        std::lock_guard lock(m_commandMutex);
        // Holding m_commandMutex keeps this send out of a running exchange, but no reply is
        // awaited.
        rc = Send(code, p0, p1, p2, p3);
    }
    sleepMs(5);
    return rc;
}

int KV_Ethernet::Command(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3,
                         std::uint32_t p4, std::uint32_t p5, int budget)
{
    return exchange(nullptr, code, p0, p1, p2, p3, p4, p5, budget);
}

int KV_Ethernet::CommandReply(ReplyEntry& reply, int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2,
                              std::uint32_t p3)
{
    return exchange(&reply, code, p0, p1, p2, p3, 0, 0, 0);
}

int KV_Ethernet::exchange(ReplyEntry* reply, int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2,
                          std::uint32_t p3, std::uint32_t p4, std::uint32_t p5, int budget)
{
    std::lock_guard lock(m_commandMutex);
    const int rc = Send(code, p0, p1, p2, p3, p4, p5);
    // Send errors are shifted by 100: SendNoCapture -3 becomes CmdNoCapture -103, and SendRefused
    // -2 becomes CmdNotSent -102.
    if (rc < 0)
        return rc - 100;
    std::uint16_t sent;
    {
        std::lock_guard f(m_frameMutex);
        // m_commandMutex is held across the whole exchange, so neither another exchange nor
        // SendNoWait can advance m_sequence between Send and this read.
        sent = m_sequence;
    }
    if (budget <= 0)
        budget = pollBudget;
    int empty = 0;
    for (;;) {
        ReplyEntry e;
        // Replies with another sequence number are discarded without using up the budget; only
        // empty polls count. Example: a budget of 20 gives 20 sleeps of 5 ms, and CmdNoReply comes
        // on the 21st empty poll.
        if (m_replies.take(e)) {
            if (e.sequence == sent) {
                if (reply)
                    *reply = e;
                return 0;
            }
            continue; // an answer to an older command
        }
        if (empty >= budget)
            return CmdNoReply;
        ++empty;
        sleepMs(5);
    }
}

// ---------------------------------------------------------------- queues

int KV_Ethernet::TakeReply() { return m_replies.take(m_lastReply) ? 0 : 1; }
// Unlike TakeReply, 1 here means an entry was taken.
int KV_Ethernet::TakeStatus() { return m_status.take(m_lastStatus) ? 1 : 0; }

void KV_Ethernet::ClearAll()
{
    m_ring.Clear();
    m_replies.clear();
    m_status.clear();
}
