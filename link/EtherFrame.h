#pragma once
// Layout of the frames exchanged with the control unit: the fixed 104-byte
// command frame sent by the computer and the variable unit frame.

#include "KaldorProtocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using MacAddress = std::array<std::uint8_t, 6>;

namespace kv {

inline constexpr std::size_t kCommandFrameSize = 104;
inline constexpr std::size_t kHeaderSize = 20;  // addresses, type, sequence, frame type, byte 17, word 18
inline constexpr std::size_t kTrailerSize = 4;  // pad count, last-fragment flag, fragment number
inline constexpr std::size_t kMinUnitFrame = kHeaderSize + kTrailerSize;
inline constexpr std::size_t kReplyPayloadSize = 8;
inline constexpr std::size_t kMaxFrameSize = 65536;  // capture snapshot length
inline constexpr std::size_t kEthernetMinFrame = 60; // without frame check sequence
inline constexpr std::size_t kEthernetMaxFrame = 1514;

inline constexpr MacAddress kBroadcast{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Byte offsets.
inline constexpr std::size_t kOffDest = 0;
inline constexpr std::size_t kOffSrc = 6;
inline constexpr std::size_t kOffEtherType = 12;
inline constexpr std::size_t kOffSequence = 14;
inline constexpr std::size_t kOffCommand = 16;   // command frame
inline constexpr std::size_t kOffParam0 = 18;    // command frame, 16-bit
inline constexpr std::size_t kOffParam1 = 20;    // command frame, five 32-bit values
inline constexpr std::size_t kOffFrameType = 16; // unit frame
inline constexpr std::size_t kOffByte17 = 17;
inline constexpr std::size_t kOffWord18 = 18;
inline constexpr std::size_t kOffPayload = 20;

std::string macToString(const MacAddress& m); // "02:4b:..", lower case
bool parseMac(const std::string& text, MacAddress& out);

} // namespace kv
