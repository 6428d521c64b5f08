#pragma once
// A fixed queue of 100 entries filled by the receive thread. When it is full,
// the newest entry is overwritten by the next append, so the oldest unread
// entries survive.

#include <array>
#include <cstddef>
#include <mutex>

template <typename T, std::size_t N = 100>
class BoundedQueue {
public:
    void append(const T& e)
    {
        std::lock_guard lock(m_mutex);
        m_items[m_write] = e;
        m_write = (m_write + 1) % N;
        if (m_write == m_read)
            m_write = (m_write + N - 1) % N;
    }
    bool take(T& out)
    {
        std::lock_guard lock(m_mutex);
        if (m_read == m_write)
            return false;
        out = m_items[m_read];
        m_read = (m_read + 1) % N;
        return true;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_read = m_write = 0;
    }
    bool empty() const
    {
        std::lock_guard lock(m_mutex);
        return m_read == m_write;
    }

private:
    mutable std::mutex m_mutex;
    std::array<T, N> m_items{};
    std::size_t m_write = 0;
    std::size_t m_read = 0;
};
