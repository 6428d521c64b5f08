#pragma once
// Replies of the unit: byte 17 of the frame, the answered sequence number and
// the 8 raw payload bytes.

#include "BoundedQueue.h"

#include <array>
#include <cstdint>

struct ReplyEntry {
    std::uint16_t byte17 = 0;
    std::uint16_t sequence = 0;
    std::array<std::uint8_t, 8> payload{};

    std::uint16_t value16() const { return std::uint16_t((payload[0] << 8) | payload[1]); }
    std::uint32_t value32() const
    {
        return (std::uint32_t(payload[0]) << 24) | (std::uint32_t(payload[1]) << 16) |
               (std::uint32_t(payload[2]) << 8) | payload[3];
    }
    double valueDouble() const; // the 8 bytes as a little-endian IEEE double
};

class ReplyQueue : public BoundedQueue<ReplyEntry> {};
