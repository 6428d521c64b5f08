/*
 * Runs a thread on the far end of an in-process pair that takes each received frame, records it
 * under a mutex together with the sender's address, and passes every frame of at least 40 bytes to
 * the test's handler. The handler answers with reply(), which builds a reply frame addressed to
 * the last recorded sender, carrying the answered sequence in word18 and a payload of exactly 8
 * bytes. commands() returns a copy of the record; the destructor stops and joins the thread.
 */
#pragma once
// A stand-in for the unit in link tests: a thread on the far end of an
// in-process pair that records every command frame and answers through a
// handler the test gives.

#include "ByteOrder.h"
#include "InProcessDevice.h"
#include "UnitFrameBuilder.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ScriptedUnit {
public:
    struct Cmd {
        std::vector<std::uint8_t> bytes;
        // Offsets follow the command frame: sequence at 14, code at 16, parameter 0 at 18, and
        // 32-bit parameters 1 to 5 from 20, so p(5) reads bytes 36 to 39.
        std::uint16_t seq() const { return kv::be16(&bytes[14]); }
        // The code is read signed, so 0xFFFF becomes -1.
        int code() const { return std::int16_t(kv::be16(&bytes[16])); }
        std::uint16_t p0() const { return kv::be16(&bytes[18]); }
        std::uint32_t p(int i) const { return kv::be32(&bytes[20 + 4 * (i - 1)]); }
        MacAddress dest() const
        {
            MacAddress m;
            std::copy_n(bytes.begin(), 6, m.begin());
            return m;
        }
    };
    using Handler = std::function<void(const Cmd&, ScriptedUnit&)>;

    ScriptedUnit(std::unique_ptr<InProcessDevice> dev, Handler h) : m_dev(std::move(dev)), m_handler(std::move(h))
    {
        m_thread = std::thread([this] {
            while (m_run) {
                const std::uint8_t* d;
                std::size_t n;
                // Any result other than 1 is taken as nothing received, and the loop checks m_run
                // again.
                if (m_dev->receive(d, n) != 1)
                    continue;
                Cmd c{std::vector<std::uint8_t>(d, d + n)};
                {
                    std::lock_guard l(m_mutex);
                    // The source address is taken only from frames long enough to hold it.
                    if (n >= 12)
                        std::copy_n(d + 6, 6, m_host.begin());
                    m_cmds.push_back(c);
                }
                // The handler gets only frames that cover every field Cmd reads, up to byte 39.
                if (m_handler && c.bytes.size() >= 40)
                    m_handler(c, *this);
            }
        });
    }
    ~ScriptedUnit()
    {
        m_run = false;
        m_thread.join();
    }
    void reply(std::uint16_t answered, std::vector<std::uint8_t> payload, const MacAddress& from = kUnit)
    {
        UnitFrame f;
        {
            std::lock_guard l(m_mutex);
            f.dest = m_host;
        }
        f.src = from;
        // A separate counter for the unit's own frames, raised on each reply and unrelated to the
        // answered sequence.
        f.sequence = ++m_msgSeq;
        f.type = kv::FrameReply;
        f.word18 = answered;
        // Short payloads are zero-filled and longer ones cut to 8 bytes.
        payload.resize(8);
        f.payload = payload;
        f.pad = 28;
        auto b = f.bytes();
        m_dev->send(b.data(), b.size());
    }
    std::vector<Cmd> commands()
    {
        std::lock_guard l(m_mutex);
        return m_cmds;
    }

private:
    std::unique_ptr<InProcessDevice> m_dev;
    Handler m_handler;
    std::atomic<bool> m_run{true};
    std::mutex m_mutex;
    std::vector<Cmd> m_cmds;
    std::uint16_t m_msgSeq = 0;
    MacAddress m_host = kHost; // answers go where the commands came from
    std::thread m_thread;
};

// Answers every command but the keep-alive at once; discovery with FF FF.
inline void answerAll(const ScriptedUnit::Cmd& c, ScriptedUnit& u)
{
    // The keep-alive gets no reply at all.
    if (c.code() == kv::CmdKeepAlive)
        return;
    if (c.code() == kv::CmdDiscover)
        u.reply(c.seq(), {0xFF, 0xFF});
    else
        u.reply(c.seq(), {0, 0, 0, 0});
}
