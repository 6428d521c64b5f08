// Frames from the cable into FrameReceiver and the sample ring, then drained
// the way the acquisition thread reads them.
//
// link_frame:  the input is one captured frame.
// link_frames: byte 0 picks the length correction and the ring size; the rest
//              is a sequence of frames, each preceded by its captured length
//              (16-bit big-endian).

#include "FrameReceiver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const MacAddress kAdapter{0x02, 0, 0, 0, 0, 0x01};

void drain(SampleRing& ring, ReplyQueue& replies, StatusQueue& status)
{
    static std::vector<std::uint16_t> body(70000);
    for (int guard = 0; guard < 100000; ++guard) {
        const std::int32_t pos = ring.Peek();
        if (pos < 0)
            break;
        (void)ring.word(std::uint32_t(pos));
        (void)ring.copyBody(std::uint32_t(pos), body.data(), std::uint32_t(body.size()));
        if (ring.Skip() == 0)
            break;
    }
    ReplyEntry r;
    while (replies.take(r)) {
    }
    StatusEntry s;
    while (status.take(s)) {
    }
}

} // namespace

#if defined(DELVA_FUZZ_ONE_FRAME)
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SampleRing ring(4096);
    static ReplyQueue replies;
    static StatusQueue status;
    static LinkAddresses addresses;
    addresses.setAdapter(kAdapter);
    FrameReceiver receiver(ring, replies, status, addresses);
    ring.Clear();
    // A copy of exactly `size` bytes so reads past the capture are caught.
    std::vector<std::uint8_t> frame(data, data + size);
    receiver.process(frame.data(), frame.size());
    drain(ring, replies, status);
    return 0;
}
#else
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    // Small rings make wrapping and overflow reachable with short inputs.
    static const std::uint32_t kRingSizes[4] = {64, 257, 1024, 16384};
    SampleRing ring(kRingSizes[options & 3]);
    ReplyQueue replies;
    StatusQueue status;
    LinkAddresses addresses;
    addresses.setAdapter(kAdapter);
    FrameReceiver receiver(ring, replies, status, addresses);
    receiver.setLengthCorrection(int((options >> 2) & 7) - 2); // -2 .. 5
    const bool drainEachFrame = options & 0x20;

    std::size_t at = 1;
    std::vector<std::uint8_t> frame;
    while (at + 2 <= size) {
        std::size_t len = (std::size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        if (len > size - at)
            len = size - at;
        frame.assign(data + at, data + at + len);
        at += len;
        receiver.process(frame.data(), frame.size());
        if (drainEachFrame)
            drain(ring, replies, status);
    }
    drain(ring, replies, status);
    (void)receiver.counters();
    return 0;
}
#endif
