// The simulated unit: replies, status reports and fragmented data messages.
#include "KaldorSimulator.h"

#include "ByteOrder.h"

#include <algorithm>
#include <cstring>

using namespace kv;

std::vector<std::uint8_t> KaldorSimulator::frameHeader(std::uint8_t type, std::uint8_t byte17, std::uint16_t word18)
{
    // A zeroed header up to the payload, addressed to the last host seen; it carries the current
    // m_msgSeq, so callers advance the sequence before building frames.
    std::vector<std::uint8_t> f(kOffPayload, 0);
    std::memcpy(f.data() + kOffDest, m_st.host.data(), 6);
    std::memcpy(f.data() + kOffSrc, m_opt.address.data(), 6);
    putBe16(f.data() + kOffEtherType, kEtherType);
    putBe16(f.data() + kOffSequence, m_msgSeq);
    f[kOffFrameType] = type;
    f[kOffByte17] = byte17;
    putBe16(f.data() + kOffWord18, word18);
    return f;
}

void KaldorSimulator::finishFrame(std::vector<std::uint8_t>& f, bool last, std::uint16_t fragment)
{
    std::uint8_t pad = 0;
    // Short frames are padded so that, with the trailer, they reach the Ethernet minimum.
    if (f.size() + kTrailerSize < kEthernetMinFrame) {
        pad = std::uint8_t(kEthernetMinFrame - kTrailerSize - f.size());
        f.resize(f.size() + pad, 0);
    }
    // Trailer: pad length (last fragment only), last-fragment flag, then the fragment number
    // big-endian.
    f.push_back(last ? pad : 0);
    f.push_back(last ? 1 : 0);
    f.push_back(std::uint8_t(fragment >> 8));
    f.push_back(std::uint8_t(fragment));
}

void KaldorSimulator::sendFrame(std::vector<std::uint8_t>& f)
{
    // Without a device frames are dropped uncounted; a failed send is counted and not retried.
    if (!m_device)
        return;
    ++m_stats.frames;
    if (!m_device->send(f.data(), f.size()))
        ++m_stats.sendFailures;
}

void KaldorSimulator::reply(std::uint16_t answered, const std::uint8_t* payload8)
{
    // The delay sleeps while the caller holds the mutex, so commands, triggers and control calls
    // all wait with it.
    if (m_slowMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs));
    ++m_msgSeq;
    // Word 18 carries the sequence of the command answered; a reply is always a single last
    // fragment.
    auto f = frameHeader(FrameReply, 0, answered);
    f.insert(f.end(), payload8, payload8 + 8);
    finishFrame(f, true, 1);
    ++m_stats.replies;
    sendFrame(f);
}

void KaldorSimulator::sendStatus(std::uint16_t module, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3)
{
    if (m_silent)
        return;
    ++m_msgSeq;
    auto f = frameHeader(FrameStatus, std::uint8_t(module), w1);
    f.resize(f.size() + 4);
    putBe16(f.data() + kOffPayload, w2);
    putBe16(f.data() + kOffPayload + 2, w3);
    finishFrame(f, true, 1);
    sendFrame(f);
}

void KaldorSimulator::sendMessage(std::uint8_t tag, std::uint8_t index, const std::uint16_t* body, std::size_t words)
{
    ++m_msgSeq;
    ++m_stats.messages;
    // The message: length word, tag/index word, body, all big-endian.
    std::vector<std::uint8_t> msg((2 + words) * 2);
    // The length word counts the bytes after itself: a 512-sample trace gives 2 + 1024 = 1026.
    putBe16(msg.data(), std::uint16_t(2 + 2 * words));
    putBe16(msg.data() + 2, std::uint16_t((tag << 8) | index));
    for (std::size_t i = 0; i < words; ++i)
        putBe16(msg.data() + 4 + 2 * i, body[i]);

    // Fragment payloads are kept even so no 16-bit word is split; all fragments share one message
    // sequence number and are numbered from 1.
    const std::size_t per = (m_opt.maxFrame - kMinUnitFrame) & ~std::size_t(1);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t off = 0, frag = 1; off < msg.size(); off += per, ++frag) {
        const std::size_t n = std::min(per, msg.size() - off);
        auto f = frameHeader(FrameData, 0, 0);
        f.insert(f.end(), msg.begin() + long(off), msg.begin() + long(off + n));
        finishFrame(f, off + n >= msg.size(), std::uint16_t(frag));
        frames.push_back(std::move(f));
    }
    // At most one fragment fault per message, lose before repeat before reorder: loss drops the
    // second fragment, or the only one, losing the whole message; repeat resends the last; reorder
    // swaps the first two, and its count stays until a message has two.
    if (m_lose > 0) {
        --m_lose;
        frames.erase(frames.begin() + (frames.size() > 1 ? 1 : 0));
    } else if (m_repeat > 0) {
        --m_repeat;
        frames.push_back(frames.back());
    } else if (m_reorder > 0 && frames.size() > 1) {
        --m_reorder;
        std::swap(frames[0], frames[1]);
    }
    for (auto& f : frames)
        sendFrame(f);
}

void KaldorSimulator::sendValue32(std::uint8_t tag, std::uint8_t index, std::uint32_t v)
{
    const std::uint16_t body[2] = {std::uint16_t(v >> 16), std::uint16_t(v)};
    sendMessage(tag, index, body, 2);
}

