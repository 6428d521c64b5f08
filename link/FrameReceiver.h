#pragma once
// What the receive thread does with one captured frame: address and type
// checks, fragment bookkeeping, and sorting into the sample ring, the reply
// queue and the status queue. No thread of its own, so tests can feed it.

#include "LinkAddresses.h"
#include "ReplyQueue.h"
#include "SampleRing.h"
#include "StatusQueue.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class FrameReceiver {
public:
    enum class Outcome {
        NotForUs,      // other destination, other EtherType or too short for a header
        Runt,          // shorter than header plus trailer after the length correction
        Reply,
        Status,
        Data,          // data stored (or nothing to store)
        DataDiscarded, // data of a broken message, not stored
        Malformed,     // reply or status frame too short for its fields
        Other,         // unknown frame type: bookkeeping only
    };

    struct Counters {
        std::uint64_t frames = 0;
        std::uint64_t ignored = 0;
        std::uint64_t runts = 0;
        std::uint64_t malformed = 0;
        std::uint64_t lostFragments = 0;     // fragment numbers out of order
        std::uint64_t orphanFragments = 0;   // continuation without a beginning
        std::uint64_t incompleteMessages = 0; // a new message before the previous one ended
        std::uint64_t sequenceGaps = 0;      // message sequence numbers that jumped
        std::uint64_t missingMessages = 0;   // message numbers skipped by those jumps
        std::uint64_t ringOverflows = 0;
        std::uint64_t badTrailers = 0;       // pad count beyond the payload
    };

    FrameReceiver(SampleRing& ring, ReplyQueue& replies, StatusQueue& status, LinkAddresses& addresses);

    Outcome process(const std::uint8_t* frame, std::size_t capturedLength);

    // Packet length correction: bytes subtracted from every captured length.
    void setLengthCorrection(int c) { m_correction.store(c, std::memory_order_relaxed); }
    int lengthCorrection() const { return m_correction.load(std::memory_order_relaxed); }

    // Back to the start state (first frame expected).
    void reset();
    Counters counters() const;

private:
    void discard();

    SampleRing& m_ring;
    ReplyQueue& m_replies;
    StatusQueue& m_status;
    LinkAddresses& m_addresses;
    std::atomic<int> m_correction{0};

    bool m_firstFrame = true;
    bool m_previousComplete = true;
    bool m_messageGood = true;
    std::uint16_t m_expectedSequence = 0;
    std::uint16_t m_fragmentCounter = 0;

    enum Count { CFrames, CIgnored, CRunts, CMalformed, CLost, COrphan, CIncomplete, CGaps, CMissing, COverflow, CBadTrailer, CCount };
    void bump(Count c) { m_count[c].fetch_add(1, std::memory_order_relaxed); }
    std::atomic<std::uint64_t> m_count[CCount] = {};
};
