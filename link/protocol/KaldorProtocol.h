#pragma once
// Numbers of the control unit's protocol shared by everything that talks to
// the unit: command codes, the configuration tag, frame types and the tags of
// the data messages. Header only, so the channel tables can name the commands
// they upload without depending on the link.

#include <cstdint>

namespace kv {

inline constexpr std::uint16_t kEtherType = 0x5555;

enum FrameType : std::uint8_t { FrameReply = 1, FrameData = 2, FrameStatus = 3 };

// Data-message tags (high byte of word 1).
inline constexpr std::uint8_t kTagTrace = 'f';
inline constexpr std::uint8_t kTagTraceNumber = 'n';
inline constexpr std::uint8_t kTagCounter = ':';
inline constexpr std::uint8_t kTagTimeCounter = ';';
inline constexpr std::uint8_t kTagWorkload = 0x40;
inline constexpr std::uint8_t kWorkloadIndex = 0xAA;
inline constexpr std::uint8_t kTagPanel = '2';

// Command codes.
enum Command : int {
    CmdDiscover = -1,
    CmdLinkCheck = -2,
    CmdKeepAlive = -3,
    CmdSamples = 1,
    CmdStacks = 2,
    CmdSignalPosition = 3,
    CmdFrequencySteps = 4,
    CmdTrigger = 5,
    CmdCountsPerTrace = 6,
    CmdModes = 7,
    CmdDirection = 8,
    CmdPrepare9 = 9,
    CmdPrepare10 = 10,
    CmdStart = 12,
    CmdStop = 13,
    CmdSingleTrace = 14,
    CmdBeeper = 20,
    CmdAfterConnect = 23,
    CmdPanelLamps = 24,
    CmdPrepare25 = 25,
    CmdRepRate = 29,
    CmdChannelCounts = 31, // entries of both firing tables
    CmdSequence = 32,      // one sequence: index, table
    CmdReceiver = 33,      // one receiver: output channel, receiver - 1
    CmdTransmitter = 34,   // the sequence's transmitter - 1
    CmdRemoteStart = 44,
    CmdPanelFlags = 50,
    CmdCounter = 58,
    CmdTimeCounter = 59,
    CmdFirmware = 61,
    CmdTimeBase = 71,
    CmdMode100 = 100,
};

// First parameter of the configuration and acquisition commands.
inline constexpr std::uint16_t kConfigTag = 0xAAAA;

} // namespace kv
