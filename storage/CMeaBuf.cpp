#include "CMeaBuf.h"

CMeaBuf::CMeaBuf(int samples)
    : m_samples(samples > 0 ? samples : 0)
{
    m_slots.reserve(kSlots);
    for (int i = 0; i < kSlots; ++i)
        m_slots.emplace_back(m_samples);
}

int CMeaBuf::Count() const
{
    int n = m_head - m_tail;
    return n < 0 ? n + kSlots : n;
}

int CMeaBuf::Push()
{
    m_head = (m_head + 1) % kSlots;
    if (m_head == m_tail) {
        m_tail = (m_tail + 1) % kSlots;
        return 0;
    }
    return 1;
}

int CMeaBuf::Pop()
{
    if (m_tail == m_head)
        return 0;
    m_tail = (m_tail + 1) % kSlots;
    return m_tail != m_head ? 1 : 0;
}

void CMeaBuf::Reset()
{
    m_head = m_tail = 0;
    for (auto& s : m_slots) {
        s.positionValid = 0;
        s.traceNumber = 0;
    }
}
