#pragma once
// Per-channel ring of pre-allocated traces (500 unless the measurement sizes it
// from its rate) between the acquisition thread (fills the slot at head, then
// Push) and the storing routine (consumes the slot at tail, then Pop). Holds one
// trace fewer than it has slots; a Push onto a full ring drops the oldest.
// Plain index arithmetic: callers hold the buffer lock.
//
// The samples of all slots live in one block of address space that the system
// hands out page by page as it is first written, and an emptied ring starts
// again at its first slot: a large ring costs memory only for the traces that
// actually waited in it at once.

#include "CTrace.h"

#include <cstddef>
#include <vector>

class CMeaBuf {
public:
    static constexpr int kSlots = 500;

    explicit CMeaBuf(int samples, int slots = kSlots);
    virtual ~CMeaBuf();
    CMeaBuf(const CMeaBuf&) = delete;
    CMeaBuf& operator=(const CMeaBuf&) = delete;

    int Count() const;
    int Push(); // 1, or 0 when the oldest trace was dropped
    int Pop();  // 1 when more traces wait, 0 when the ring is (now) empty
    void Reset();

    CTrace& headSlot() { return m_slots[m_head]; }
    CTrace& tailSlot() { return m_slots[m_tail]; }
    CTrace& slot(int i) { return m_slots[i]; }
    int head() const { return m_head; }
    int tail() const { return m_tail; }
    int samples() const { return m_samples; }
    int slots() const { return m_count; }

private:
    std::int16_t* m_block = nullptr;
    std::size_t m_blockBytes = 0;
    bool m_mapped = false;
    std::vector<CTrace> m_slots;
    int m_samples;
    int m_count;
    int m_tail = 0;
    int m_head = 0;
};
