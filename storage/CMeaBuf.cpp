#include "CMeaBuf.h"

#include <new>
#include <sys/mman.h>

CMeaBuf::CMeaBuf(int samples, int slots)
    : m_samples(samples > 0 ? samples : 0), m_count(slots > 1 ? slots : 2)
{
    m_blockBytes = std::size_t(m_samples) * sizeof(std::int16_t) * std::size_t(m_count);
    if (m_blockBytes > 0) {
        // Anonymous pages are zero and not resident until first written.
        void* p = ::mmap(nullptr, m_blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            m_block = static_cast<std::int16_t*>(p);
            m_mapped = true;
        } else {
            m_block = new std::int16_t[m_blockBytes / sizeof(std::int16_t)];
        }
    }
    m_slots.reserve(std::size_t(m_count));
    for (int i = 0; i < m_count; ++i)
        m_slots.emplace_back(m_block ? m_block + std::size_t(i) * std::size_t(m_samples) : nullptr, m_samples);
}

CMeaBuf::~CMeaBuf()
{
    m_slots.clear();
    if (m_mapped)
        ::munmap(m_block, m_blockBytes);
    else
        delete[] m_block;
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
        // The oldest trace is dropped; its slot is the next to be filled and
        // must not pass its stamps on.
        m_slots[m_head].clearStamps();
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
    if (m_tail != m_head)
        return 1;
    // Empty: start again at the first slot, so the pages in use stay those
    // of the most traces that ever waited at once.
    m_head = m_tail = 0;
    return 0;
}

void CMeaBuf::Reset()
{
    m_head = m_tail = 0;
    for (auto& s : m_slots)
        s.clearStamps();
}
