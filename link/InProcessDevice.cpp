/*
 * Joins two devices through two shared one-way channels, each a mutex-guarded queue of frame
 * buffers with a byte limit, a drop count and a closed flag. Sending appends to the peer's
 * incoming channel and wakes it; receiving waits up to the time-out for a frame and holds it as
 * the current buffer until the next call. Buffers return to the spare list of the channel they
 * came through and are reused by later sends.
 */
#include "InProcessDevice.h"

#include <chrono>

struct InProcessDevice::Channel {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::vector<std::uint8_t>> frames;
    std::vector<std::vector<std::uint8_t>> spare; // recycled buffers: no allocation per frame
    std::size_t bytes = 0;
    std::size_t capacity = 0;
    std::uint64_t dropped = 0;
    bool closed = false;
};

std::pair<std::unique_ptr<InProcessDevice>, std::unique_ptr<InProcessDevice>>
InProcessDevice::makePair(const MacAddress& first, const MacAddress& second, std::size_t bufferBytes, int timeoutMs)
{
    auto aToB = std::make_shared<Channel>();
    auto bToA = std::make_shared<Channel>();
    aToB->capacity = bToA->capacity = bufferBytes;
    // Crossed wiring: a reads what b sends, and b reads what a sends.
    std::unique_ptr<InProcessDevice> a(new InProcessDevice(first, bToA, aToB, timeoutMs));
    std::unique_ptr<InProcessDevice> b(new InProcessDevice(second, aToB, bToA, timeoutMs));
    return {std::move(a), std::move(b)};
}

InProcessDevice::InProcessDevice(MacAddress address, std::shared_ptr<Channel> in, std::shared_ptr<Channel> out,
                                 int timeoutMs)
    : m_address(address), m_in(std::move(in)), m_out(std::move(out)), m_timeoutMs(timeoutMs)
{
}

InProcessDevice::~InProcessDevice() { disconnect(); }

void InProcessDevice::disconnect()
{
    {
        std::lock_guard lock(m_out->mutex);
        m_out->closed = true;
    }
    m_out->ready.notify_all();
}

bool InProcessDevice::send(const std::uint8_t* frame, std::size_t length)
{
    std::unique_lock lock(m_out->mutex);
    if (m_out->closed)
        return false;
    // Example: capacity 100 with 60 bytes queued drops a 60-byte frame. The count lives in the
    // channel, so it shows as droppedFrames here and kernelDrops on the peer.
    if (m_out->bytes + length > m_out->capacity) {
        // Like a full kernel buffer: the frame is lost, the sender does not know.
        ++m_out->dropped;
        return true;
    }
    std::vector<std::uint8_t> buf;
    if (!m_out->spare.empty()) {
        buf = std::move(m_out->spare.back());
        m_out->spare.pop_back();
    }
    buf.assign(frame, frame + length);
    m_out->bytes += length;
    m_out->frames.push_back(std::move(buf));
    lock.unlock();
    m_out->ready.notify_one();
    return true;
}

int InProcessDevice::receive(const std::uint8_t*& frame, std::size_t& length)
{
    std::unique_lock lock(m_in->mutex);
    // The previous frame's buffer is recycled here, which is why returned data is valid only until
    // the next call; at most 256 spares are kept.
    if (!m_current.empty() || m_current.capacity() > 0) {
        if (m_in->spare.size() < 256)
            m_in->spare.push_back(std::move(m_current));
        m_current = {};
    }
    // Queued frames are still delivered after the peer disconnects; -1 comes only once the queue
    // is empty and closed.
    if (m_in->frames.empty()) {
        if (m_in->closed)
            return -1;
        m_in->ready.wait_for(lock, std::chrono::milliseconds(m_timeoutMs),
                             [this] { return !m_in->frames.empty() || m_in->closed; });
        if (m_in->frames.empty())
            return m_in->closed ? -1 : 0;
    }
    m_current = std::move(m_in->frames.front());
    m_in->frames.pop_front();
    m_in->bytes -= m_current.size();
    frame = m_current.data();
    length = m_current.size();
    return 1;
}

std::uint64_t InProcessDevice::droppedFrames() const
{
    std::lock_guard lock(m_out->mutex);
    return m_out->dropped;
}

std::uint64_t InProcessDevice::kernelDrops() const
{
    std::lock_guard lock(m_in->mutex);
    return m_in->dropped;
}
