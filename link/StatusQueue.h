#pragma once
// Module status reports of the unit.

#include "BoundedQueue.h"

#include <cstdint>

struct StatusEntry {
    std::uint16_t module = 0;
    std::uint16_t word1 = 0;
    std::uint16_t word2 = 0;
    std::uint16_t word3 = 0;
};

class StatusQueue : public BoundedQueue<StatusEntry> {};
