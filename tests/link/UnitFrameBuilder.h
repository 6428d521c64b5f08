#pragma once
// Builds frames as the unit sends them, for feeding the receiver in tests.

#include "ByteOrder.h"
#include "EtherFrame.h"

#include <cstdint>
#include <vector>

inline const MacAddress kHost{0x02, 0, 0, 0, 0, 0x01};
inline const MacAddress kUnit{0x02, 0, 0, 0, 0, 0x02};
inline const MacAddress kUnit2{0x02, 0, 0, 0, 0, 0x03};

struct UnitFrame {
    MacAddress dest = kHost;
    MacAddress src = kUnit;
    std::uint16_t etherType = kv::kEtherType;
    std::uint16_t sequence = 1;
    std::uint8_t type = kv::FrameData;
    std::uint8_t byte17 = 0;
    std::uint16_t word18 = 0;
    std::vector<std::uint8_t> payload;
    std::uint8_t pad = 0; // bytes of padding before the trailer (written as zeros)
    std::uint8_t padField = 0xFF; // the pad count written; 0xFF = same as pad
    bool last = true;
    std::uint16_t fragment = 1;

    std::vector<std::uint8_t> bytes() const
    {
        std::vector<std::uint8_t> f(20);
        std::copy(dest.begin(), dest.end(), f.begin());
        std::copy(src.begin(), src.end(), f.begin() + 6);
        kv::putBe16(&f[12], etherType);
        kv::putBe16(&f[14], sequence);
        f[16] = type;
        f[17] = byte17;
        kv::putBe16(&f[18], word18);
        f.insert(f.end(), payload.begin(), payload.end());
        f.insert(f.end(), pad, 0);
        f.push_back(padField == 0xFF ? pad : padField);
        f.push_back(last ? 1 : 0);
        f.push_back(std::uint8_t(fragment >> 8));
        f.push_back(std::uint8_t(fragment));
        return f;
    }
};

// A data message: length word, tag/index word, body words, big-endian bytes.
inline std::vector<std::uint8_t> dataMessage(std::uint8_t tag, std::uint8_t index, const std::vector<std::uint16_t>& body,
                                             int lengthAdjust = 0)
{
    std::vector<std::uint8_t> m(4 + 2 * body.size());
    kv::putBe16(&m[0], std::uint16_t(int(2 + 2 * body.size()) + lengthAdjust));
    kv::putBe16(&m[2], std::uint16_t((tag << 8) | index));
    for (std::size_t i = 0; i < body.size(); ++i)
        kv::putBe16(&m[4 + 2 * i], body[i]);
    return m;
}

// Cuts a message into fragments of at most `per` payload bytes.
inline std::vector<UnitFrame> fragments(const std::vector<std::uint8_t>& msg, std::size_t per, std::uint16_t seq)
{
    std::vector<UnitFrame> out;
    std::uint16_t n = 1;
    for (std::size_t off = 0; off < msg.size(); off += per, ++n) {
        UnitFrame f;
        f.sequence = seq;
        f.fragment = n;
        const std::size_t len = std::min(per, msg.size() - off);
        f.payload.assign(msg.begin() + long(off), msg.begin() + long(off + len));
        f.last = off + len >= msg.size();
        out.push_back(f);
    }
    return out;
}
