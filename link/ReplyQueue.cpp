#include "ReplyQueue.h"

#include <bit>
#include <cstring>

double ReplyEntry::valueDouble() const
{
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | payload[i];
    return std::bit_cast<double>(bits);
}
