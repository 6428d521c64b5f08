#pragma once
// One entry of a firing table: a transmitter and the receivers that record
// while it fires. Transmitter 255 marks an empty slot that fires nothing.

#include <cstdint>
#include <vector>

class CSequence {
public:
    static constexpr std::uint8_t kEmptySlot = 255;

    CSequence() = default;
    explicit CSequence(std::uint8_t tx, std::vector<std::uint8_t> rx = {})
        : transmitter(tx), receivers(std::move(rx)) {}

    static CSequence emptySlot() { return CSequence(kEmptySlot); }
    bool isEmptySlot() const { return transmitter == kEmptySlot; }

    std::uint8_t transmitter = kEmptySlot; // 1-16, or 255
    std::vector<std::uint8_t> receivers;   // 1-16, in the order they were added

    bool operator==(const CSequence&) const = default;
};
