// The unit's named operations over the command exchange: connecting,
// configuring, starting and stopping, and the values it can be asked for.
#include "KV_Ethernet.h"

#include <algorithm>

int KV_Ethernet::Connect(bool reopen)
{
    // Any open failure clears the connected flag and returns 0 without sending a command.
    if (OpenAdapter(reopen) != OpenOk) {
        m_connected = false;
        return 0;
    }
    // Only the sample ring is emptied here; the reply and status queues are kept.
    m_ring.Clear();
    // On a reopen a stop is sent first, and its result is ignored.
    if (reopen)
        Command(kv::CmdStop, kv::kConfigTag);
    // LinkCheck is sent only after Discover got its reply, and both must succeed before the flag
    // is set.
    if (Discover() != 0 || LinkCheck() != 0) {
        m_connected = false;
        return 0;
    }
    m_connected = true;
    return 1;
}

int KV_Ethernet::Discover() { return Command(kv::CmdDiscover); }
int KV_Ethernet::LinkCheck() { return Command(kv::CmdLinkCheck); }
int KV_Ethernet::KeepAlive() { return SendNoWait(kv::CmdKeepAlive); }

int KV_Ethernet::Configure(const ParameterSet& s, bool simulationMode)
{
    using namespace kv;
    // Each step runs only while the previous one returned 0, so the first failing code is returned
    // and the later commands are not sent.
    int rc = Command(CmdMode100, 0, simulationMode ? 2 : 0, 1);
    if (rc == 0)
        rc = Command(CmdSamples, kConfigTag, s.samples);
    if (rc == 0)
        rc = Command(CmdFrequencySteps, kConfigTag, suppressFrequencySteps ? 0u : s.frequencySteps);
    if (rc == 0)
        rc = Command(CmdStacks, kConfigTag, std::uint32_t(stackExponent(s.stacks)) & 0xFF);
    if (rc == 0)
        rc = Command(CmdSignalPosition, kConfigTag, s.signalPosition);
    return rc;
}

// The trigger letter goes out as its character code in p1, with 16 in p2.
int KV_Ethernet::SetTrigger(int letter) { return Command(kv::CmdTrigger, kv::kConfigTag, std::uint32_t(letter), 16); }
int KV_Ethernet::SetCountsPerTrace(std::uint32_t c) { return Command(kv::CmdCountsPerTrace, kv::kConfigTag, c); }
int KV_Ethernet::SetModes(bool bidir, bool missed) { return Command(kv::CmdModes, kv::kConfigTag, bidir, missed); }
int KV_Ethernet::SetDirection(int d) { return Command(kv::CmdDirection, kv::kConfigTag, std::uint32_t(d)); }
int KV_Ethernet::Prepare9(std::uint16_t p0, std::uint32_t p1, std::uint32_t p2) { return Command(kv::CmdPrepare9, p0, p1, p2); }
int KV_Ethernet::Prepare10() { return Command(kv::CmdPrepare10, 0, 1, 0); }
int KV_Ethernet::Prepare25() { return Command(kv::CmdPrepare25, 0, 1, 0); }

int KV_Ethernet::StartAcquisition()
{
    // Ring, reply queue and status queue are emptied before the start command is sent, so nothing
    // left from earlier is read as part of this acquisition.
    ClearAll();
    return Command(kv::CmdStart, kv::kConfigTag);
}

int KV_Ethernet::StopAcquisition() { return Command(kv::CmdStop, kv::kConfigTag); }

int KV_Ethernet::SingleTrace(int stacks, int channels)
{
    ClearAll();
    // The poll budget grows with the work: stacks × channels × 4, at least 1 and at most
    // 1,000,000. Example: 64 stacks and 2 channels give 512 polls, about 2.6 s of 5 ms waits.
    const long polls = std::max(1L, long(stacks) * channels * 4);
    return Command(kv::CmdSingleTrace, kv::kConfigTag, 0, 0, 0, 0, 0, int(std::min(polls, 1000000L)));
}

int KV_Ethernet::Beeper(std::uint32_t v) { return Command(kv::CmdBeeper, kv::kConfigTag, v); }
int KV_Ethernet::AfterConnect() { return Command(kv::CmdAfterConnect, 0); }
int KV_Ethernet::PanelLamps(std::uint32_t mask, std::uint32_t state, std::uint32_t mode)
{
    return Command(kv::CmdPanelLamps, 0, mask, state, mode);
}
int KV_Ethernet::SendRepRate() { return Command(kv::CmdRepRate, 0, repRate); }
int KV_Ethernet::RemoteStartAnswer(std::uint32_t a, std::uint32_t b) { return Command(kv::CmdRemoteStart, 0, a, b); }

int KV_Ethernet::ReadPanelFlags(std::uint16_t& flags)
{
    ReplyEntry r;
    // CommandReply copies this command's own reply while the command lock is held. flags is
    // written only on success and keeps its old value otherwise.
    const int rc = CommandReply(r, kv::CmdPanelFlags, 0);
    if (rc == 0)
        flags = r.value16();
    return rc;
}

int KV_Ethernet::ReadCounter(std::uint16_t index, std::uint32_t& value)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdCounter, index);
    if (rc == 0)
        value = r.value32();
    return rc;
}

int KV_Ethernet::ReadTimeCounter(std::uint32_t& value)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdTimeCounter, 0);
    if (rc == 0)
        value = r.value32();
    return rc;
}

int KV_Ethernet::ReadFirmwareVersion(std::uint32_t& value)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdFirmware, 0, 1);
    if (rc == 0)
        value = r.value32();
    return rc;
}

int KV_Ethernet::ReadTimeBase(double& value)
{
    ReplyEntry r;
    // As with the other readers, value is left untouched unless the exchange returns 0.
    const int rc = CommandReply(r, kv::CmdTimeBase, kv::kConfigTag);
    if (rc == 0)
        value = r.valueDouble();
    return rc;
}

std::optional<double> KV_Ethernet::queryTimeBase()
{
    // Without a connection no command is sent. A failed exchange also yields no value.
    if (!isConnected())
        return std::nullopt;
    double v = 0;
    if (ReadTimeBase(v) != 0)
        return std::nullopt;
    return v;
}
