/*
 * Keeps one command frame as a fixed byte array: the constructor sets the unchanging parts once,
 * and fill writes the per-command fields big-endian over them, leaving every other byte as it was.
 */
#include "CommandFrame.h"

#include "ByteOrder.h"

#include <algorithm>

using namespace kv;

CommandFrame::CommandFrame()
{
    setDestination(kBroadcast);
    putBe16(&m_bytes[kOffEtherType], kEtherType);
    // Trailer at bytes 100..103: no pad, last fragment, fragment number 1, so each command is a
    // single-fragment message.
    m_bytes[100] = 0; // pad count
    m_bytes[101] = 1; // last fragment
    putBe16(&m_bytes[102], 1);
}

void CommandFrame::setDestination(const MacAddress& m) { std::copy(m.begin(), m.end(), m_bytes.begin() + kOffDest); }
void CommandFrame::setSource(const MacAddress& m) { std::copy(m.begin(), m.end(), m_bytes.begin() + kOffSrc); }

MacAddress CommandFrame::destination() const
{
    MacAddress m;
    std::copy_n(m_bytes.begin() + kOffDest, 6, m.begin());
    return m;
}

MacAddress CommandFrame::source() const
{
    MacAddress m;
    std::copy_n(m_bytes.begin() + kOffSrc, 6, m.begin());
    return m;
}

void CommandFrame::fill(std::uint16_t sequence, int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2,
                        std::uint32_t p3, std::uint32_t p4, std::uint32_t p5)
{
    putBe16(&m_bytes[kOffSequence], sequence);
    putBe16(&m_bytes[kOffCommand], std::uint16_t(code));
    putBe16(&m_bytes[kOffParam0], p0);
    const std::uint32_t p[5] = {p1, p2, p3, p4, p5};
    // The five 32-bit values fill bytes 20..39; bytes 40..99 keep the zeros from construction.
    for (int i = 0; i < 5; ++i)
        putBe32(&m_bytes[kOffParam1 + 4 * i], p[i]);
}
