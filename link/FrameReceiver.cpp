/*
 * Sorts each captured frame into the sample ring, reply queue or status queue, keeping fragment
 * and sequence state across calls so the data fragments of one message gather in the ring as a
 * partial message. The partial is committed only when the next message begins, and dropped when a
 * fragment goes missing. Counters are relaxed atomics, so another thread can read them while
 * frames are processed.
 */
#include "FrameReceiver.h"

#include "ByteOrder.h"

#include <cstring>

using namespace kv;

FrameReceiver::FrameReceiver(SampleRing& ring, ReplyQueue& replies, StatusQueue& status, LinkAddresses& addresses)
    : m_ring(ring), m_replies(replies), m_status(status), m_addresses(addresses)
{
}

void FrameReceiver::reset()
{
    m_firstFrame = true;
    m_previousComplete = true;
    m_messageGood = true;
    m_fragmentCounter = 0;
}

// Each counter is loaded separately, so the snapshot need not agree across counters while frames
// arrive.
FrameReceiver::Counters FrameReceiver::counters() const
{
    auto g = [this](Count k) { return m_count[k].load(std::memory_order_relaxed); };
    Counters c;
    c.frames = g(CFrames);
    c.ignored = g(CIgnored);
    c.runts = g(CRunts);
    c.malformed = g(CMalformed);
    c.lostFragments = g(CLost);
    c.orphanFragments = g(COrphan);
    c.incompleteMessages = g(CIncomplete);
    c.sequenceGaps = g(CGaps);
    c.missingMessages = g(CMissing);
    c.ringOverflows = g(COverflow);
    c.badTrailers = g(CBadTrailer);
    return c;
}

// Dropping the partial and marking the message bad keeps its later fragments out of the ring until
// a fragment 1 starts the next message.
void FrameReceiver::discard()
{
    m_ring.discardPartial();
    m_messageGood = false;
}

FrameReceiver::Outcome FrameReceiver::process(const std::uint8_t* f, std::size_t captured)
{
    bump(CFrames);
    if (captured < kOffEtherType + 2 || !m_addresses.isForAdapter(f + kOffDest) ||
        be16(f + kOffEtherType) != kEtherType) {
        bump(CIgnored);
        return Outcome::NotForUs;
    }
    // The trailer is found from the corrected length; a frame too short to hold
    // header and trailer, or a correction that points past the captured bytes,
    // leaves nothing that can be read safely.
    const long corrected = long(captured) - m_correction.load(std::memory_order_relaxed);
    // A negative correction makes corrected exceed captured and is refused here. Example: captured
    // 64, correction 4 gives L = 60, trailer in bytes 56..59.
    if (corrected < long(kMinUnitFrame) || corrected > long(captured)) {
        bump(CRunts);
        return Outcome::Runt;
    }
    const std::size_t L = std::size_t(corrected);
    const std::uint8_t pad = f[L - 4];
    const bool last = f[L - 3] != 0;
    const std::uint16_t fragment = be16(f + L - 2);
    const std::uint16_t sequence = be16(f + kOffSequence);

    // Fragment 1 starts a message. The very first one only fixes the expected sequence; later ones
    // commit the previous message if its last fragment came, otherwise drop it, and expect the
    // next sequence number.
    if (fragment == 1) {
        if (m_firstFrame) {
            m_expectedSequence = sequence;
            m_ring.discardPartial();
            m_firstFrame = false;
        } else {
            if (m_previousComplete) {
                m_ring.commitPartial();
            } else {
                m_ring.discardPartial();
                bump(CIncomplete);
            }
            ++m_expectedSequence;
        }
        m_fragmentCounter = 1;
        m_messageGood = true;
    } else {
        if (m_previousComplete) {
            // A continuation without a beginning. The message before it ended
            // properly, so it is kept; only the stray fragment is dropped.
            bump(COrphan);
            m_ring.commitPartial();
            m_messageGood = false;
        }
        ++m_fragmentCounter;
    }
    // The missing count is the 16-bit distance, which also covers wrap-around: expected 65535, got
    // 1 adds 2.
    if (sequence != m_expectedSequence) {
        bump(CGaps);
        m_count[CMissing].fetch_add(std::uint16_t(sequence - m_expectedSequence), std::memory_order_relaxed);
        m_expectedSequence = sequence;
    }
    if (fragment != m_fragmentCounter) {
        if (m_messageGood)
            bump(CLost);
        discard();
    }
    // Set for every frame type, so reply and status frames also take part in the fragment
    // bookkeeping.
    m_previousComplete = last;

    switch (f[kOffFrameType]) {
    case FrameReply: {
        if (L < kOffPayload + kReplyPayloadSize + kTrailerSize) {
            bump(CMalformed);
            return Outcome::Malformed;
        }
        ReplyEntry e;
        e.byte17 = f[kOffByte17];
        e.sequence = be16(f + kOffWord18);
        std::memcpy(e.payload.data(), f + kOffPayload, kReplyPayloadSize);
        m_replies.append(e);
        // A reply whose payload starts 0xFF 0xFF makes the frame's source the destination held in
        // the shared addresses.
        if (e.payload[0] == 0xFF && e.payload[1] == 0xFF) {
            MacAddress unit;
            std::memcpy(unit.data(), f + kOffSrc, 6);
            m_addresses.setDestination(unit);
        }
        return Outcome::Reply;
    }
    case FrameStatus: {
        if (L < kOffPayload + 4 + kTrailerSize) {
            bump(CMalformed);
            return Outcome::Malformed;
        }
        m_status.append({f[kOffByte17], be16(f + kOffWord18), be16(f + kOffPayload), be16(f + kOffPayload + 2)});
        return Outcome::Status;
    }
    case FrameData: {
        if (!m_messageGood)
            return Outcome::DataDiscarded;
        // Payload lies between header and trailer, and only the last fragment's pad is subtracted.
        // Example: L = 60, pad 2 gives 36 - 2 = 34 bytes, 17 words; an odd byte is not stored.
        std::size_t bytes = L - kMinUnitFrame;
        if (last) {
            if (pad > bytes) {
                // The trailer points before the payload: nothing in this
                // message can be trusted.
                bump(CBadTrailer);
                discard();
                return Outcome::DataDiscarded;
            }
            bytes -= pad;
        }
        const std::uint32_t words = std::uint32_t(bytes / 2);
        if (words && !m_ring.appendBigEndian(f + kOffPayload, words)) {
            bump(COverflow);
            m_messageGood = false;
            return Outcome::DataDiscarded;
        }
        return Outcome::Data;
    }
    default:
        return Outcome::Other;
    }
}
