#pragma once
// The 104-byte command frame. Only the sequence number, the command code, the
// parameters and the destination change between frames; everything else keeps
// its fixed value (EtherType, zero reserved area, trailer 0/1/1).

#include "EtherFrame.h"

#include <array>
#include <cstdint>

class CommandFrame {
public:
    CommandFrame();

    void setDestination(const MacAddress& m);
    void setSource(const MacAddress& m);
    MacAddress destination() const;
    MacAddress source() const;

    // Negative codes go out as their 16-bit two's complement.
    void fill(std::uint16_t sequence, int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2,
              std::uint32_t p3, std::uint32_t p4, std::uint32_t p5);

    const std::array<std::uint8_t, kv::kCommandFrameSize>& bytes() const { return m_bytes; }

private:
    std::array<std::uint8_t, kv::kCommandFrameSize> m_bytes{};
};
