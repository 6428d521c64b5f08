#pragma once
// One data message taken out of the sample ring: tag, index and body words.

#include "SampleRing.h"

#include <cstdint>
#include <vector>

struct DataMessage {
    std::uint16_t length = 0; // bytes after the length word
    std::uint8_t tag = 0;
    std::uint8_t index = 0;
    std::vector<std::uint16_t> body; // words after the tag/index word

    // A 32-bit value sent high word first, starting at body word i.
    std::uint32_t value32(std::size_t i = 0) const
    {
        return i + 1 < body.size() ? (std::uint32_t(body[i]) << 16) | body[i + 1] : 0u;
    }
};

// Copies the oldest complete message out of the ring and skips it. The Peek
// result (-1, -2, -3) when there is none.
int takeMessage(SampleRing& ring, DataMessage& out);
