#pragma once
// Panel and stream flag bits the simulated unit shares between its command
// handling, its control input and its triggering.

#include <cstddef>
#include <cstdint>

namespace simflags {
constexpr int kMaxTriggersPerPoll = 512;
constexpr std::size_t kMaxSlots = 512;
constexpr std::uint16_t kPanelStart = 0x1000;
constexpr std::uint16_t kPanelStop = 0x0800;
constexpr std::uint16_t kStreamStop = 0x0800;
constexpr std::uint16_t kStreamMarker = 0x2000;
} // namespace simflags
