#pragma once
// Two connected frame devices in one process: what one end sends, the other
// receives, byte for byte. Each direction holds at most a fixed number of bytes
// (like a kernel capture buffer); frames beyond it are dropped and counted.

#include "FrameDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class InProcessDevice final : public FrameDevice {
public:
    struct Channel; // one direction of the pair

    // Both ends; a frame sent on one is received by the other.
    static std::pair<std::unique_ptr<InProcessDevice>, std::unique_ptr<InProcessDevice>>
    makePair(const MacAddress& first, const MacAddress& second, std::size_t bufferBytes = 10485760,
             int timeoutMs = 2);

    ~InProcessDevice() override;
    bool send(const std::uint8_t* frame, std::size_t length) override;
    int receive(const std::uint8_t*& frame, std::size_t& length) override;
    MacAddress hardwareAddress() const override { return m_address; }
    // Frames the peer sent this end that did not fit into its buffer.
    std::uint64_t kernelDrops() const override;

    // Frames this end could not deliver because the peer's buffer was full.
    std::uint64_t droppedFrames() const;
    // After this, receive() on the peer returns an error (cable pulled).
    void disconnect();

private:
    InProcessDevice(MacAddress address, std::shared_ptr<Channel> in, std::shared_ptr<Channel> out, int timeoutMs);

    MacAddress m_address;
    std::shared_ptr<Channel> m_in;
    std::shared_ptr<Channel> m_out;
    int m_timeoutMs;
    std::vector<std::uint8_t> m_current;
};
