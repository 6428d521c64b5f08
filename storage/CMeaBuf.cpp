#include "CMeaBuf.h"

CMeaBuf::CMeaBuf(int samples, int slots)
    : m_samples(samples > 0 ? samples : 0), m_count(slots > 1 ? slots : 2)
{
    m_slots.reserve(std::size_t(m_count));
    for (int i = 0; i < m_count; ++i)
        m_slots.emplace_back(m_samples);
}

int CMeaBuf::Count() const
{
    int n = m_head - m_tail;
    return n < 0 ? n + m_count : n;
}

int CMeaBuf::Push()
{
    m_head = (m_head + 1) % m_count;
    if (m_head == m_tail) {
        m_tail = (m_tail + 1) % m_count;
        return 0;
    }
    return 1;
}

int CMeaBuf::Pop()
{
    if (m_tail == m_head)
        return 0;
    m_tail = (m_tail + 1) % m_count;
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
