/*
 * Copies one message out of the ring before skipping it: the length word, then the remaining words
 * split into a tag/index word and the body.
 */
#include "DataMessage.h"

int takeMessage(SampleRing& ring, DataMessage& out)
{
    const std::int32_t p = ring.Peek();
    if (p < 0)
        return p;
    const auto pos = std::uint32_t(p);
    out.length = ring.word(pos);
    const std::uint32_t words = SampleRing::messageWords(out.length) - 1;
    std::vector<std::uint16_t> all(words);
    ring.copyBody(pos, all.data(), words);
    if (words > 0) {
        // High byte is the tag and low byte the index: 0x0203 gives tag 2, index 3.
        out.tag = std::uint8_t(all[0] >> 8);
        out.index = std::uint8_t(all[0]);
        out.body.assign(all.begin() + 1, all.end());
    } else {
        out.tag = out.index = 0;
        out.body.clear();
    }
    ring.Skip();
    return 0;
}
