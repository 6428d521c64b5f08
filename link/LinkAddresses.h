#pragma once
// The two addresses the link shares between threads (the address lock): the
// opened adapter's own address, which received frames must be sent to, and the
// destination of the command frames, learned from the unit's discovery reply.

#include "EtherFrame.h"

#include <algorithm>
#include <cstring>
#include <mutex>

class LinkAddresses {
public:
    LinkAddresses() { m_destination = kv::kBroadcast; }

    void setAdapter(const MacAddress& m)
    {
        std::lock_guard lock(m_mutex);
        m_adapter = m;
    }
    MacAddress adapter() const
    {
        std::lock_guard lock(m_mutex);
        return m_adapter;
    }
    void setDestination(const MacAddress& m)
    {
        std::lock_guard lock(m_mutex);
        m_destination = m;
    }
    MacAddress destination() const
    {
        std::lock_guard lock(m_mutex);
        return m_destination;
    }
    bool isForAdapter(const std::uint8_t* frameDest) const
    {
        std::lock_guard lock(m_mutex);
        return std::memcmp(frameDest, m_adapter.data(), 6) == 0;
    }

private:
    mutable std::mutex m_mutex;
    MacAddress m_adapter{};
    MacAddress m_destination{};
};
