/*
 * Adapts the link for the wheel calibration: connect without reopening, start counter 16 and read
 * it, with nullopt on a failed read.
 */
#include "LinkWheelCounter.h"

#include "KV_Ethernet.h"

bool LinkWheelCounter::connect() { return m_link.Connect(false) == 1; }

void LinkWheelCounter::startCounter() { m_link.Command(9, 16, 1, 0); }

std::optional<std::int32_t> LinkWheelCounter::readCounter()
{
    std::uint32_t v = 0;
    if (m_link.ReadCounter(16, v) != 0)
        return std::nullopt;
    return std::int32_t(v);
}
