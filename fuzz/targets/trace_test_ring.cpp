// Frames from the cable through FrameReceiver into the sample ring, then read
// the way the trace test reads its single traces.
//
// Byte 0: ring size and the trace length the test expects; byte 1: the
// channel kept (-1 or 0..) and the channel count; the rest is a sequence of
// frames, each preceded by its captured length (16-bit big-endian).

#include "FrameReceiver.h"
#include "TraceRingReader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const std::uint32_t kRingSizes[4] = {64, 257, 1024, 16384};
    static const int kSamples[8] = {0, 1, 2, 4, 40, 512, 2048, 2049};
    SampleRing ring(kRingSizes[data[0] & 3]);
    const int samples = kSamples[(data[0] >> 2) & 7];
    const int channel = int(data[1] & 0x3F) - 1;
    const int channels = 1 + (data[1] >> 6) * 24; // 1, 25, 49, 73
    ReplyQueue replies;
    StatusQueue status;
    LinkAddresses addresses;
    addresses.setAdapter({0x02, 0, 0, 0, 0, 0x01});
    FrameReceiver receiver(ring, replies, status, addresses);

    std::size_t at = 2;
    std::vector<std::uint8_t> frame;
    while (at + 2 <= size) {
        std::size_t len = (std::size_t(data[at]) << 8) | data[at + 1];
        at += 2;
        if (len > size - at)
            len = size - at;
        frame.assign(data + at, data + at + len);
        at += len;
        receiver.process(frame.data(), frame.size());
    }
    static TraceTestBuffers out;
    out.counts.fill(0);
    (void)traceRing::readTestTraces(ring, samples, channel, channels, out);
    return 0;
}
