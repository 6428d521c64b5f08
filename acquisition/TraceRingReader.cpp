#include "TraceRingReader.h"

#include "KaldorProtocol.h"
#include "SampleRing.h"

#include <algorithm>

namespace traceRing {

int readTestTraces(SampleRing& ring, int samples, int channel, int channels, TraceTestBuffers& out)
{
    // Channels beyond the test's 32 buffers are passed over like foreign ones.
    const int kept = std::min(channels, TraceTestBuffers::kChannels);
    for (;;) {
        const std::int32_t p = ring.Peek();
        if (p == -1)
            return 0;
        if (p < 0)
            return ErrPeek;
        const auto pos = std::uint32_t(p);
        const std::uint16_t length = ring.word(pos);
        const std::uint16_t tagIndex = length >= 2 ? ring.word(pos + 1) : 0;
        const int tag = tagIndex >> 8;
        const int c = tagIndex & 0xFF;
        if (length >= 2 && tag == kv::kTagTrace && c < kept) {
            const int n = (length - 2) / 2;
            // A trace longer than the buffer is as wrong as one of the wrong length.
            if (n != samples || n > TraceTestBuffers::kSamples)
                return ErrLength;
            out.counts[std::size_t(c)] = std::int16_t(n);
            if ((channel == -1 || channel == c) && n > 0) {
                std::int16_t* dst = out.channel(c);
                for (int i = 0; i < n; ++i)
                    dst[i] = std::int16_t(ring.word(pos + 2 + std::uint32_t(i)));
            }
        }
        if (ring.Skip() != 1)
            return ErrSkip;
    }
}

} // namespace traceRing
