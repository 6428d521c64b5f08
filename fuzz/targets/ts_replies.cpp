// Total-station replies: the three drivers read the input as the port
// would deliver it, in chunks whose sizes the input chooses, and each reply
// parser gets the whole input too.

#include "TsDrivers.h"

#include <deque>
#include <string>

namespace {
class ChunkLink final : public SerialLink {
public:
    std::deque<std::string> chunks;
    bool open(const SerialConfig&) override { return true; }
    void close() override {}
    bool waitForData(int) override { return !chunks.empty(); }
    bool readAvailable(std::string& out) override
    {
        if (!chunks.empty()) {
            out += chunks.front();
            chunks.pop_front();
        }
        return true;
    }
    bool write(const std::string&) override { return true; }
};

ChunkLink split(const std::uint8_t* data, std::size_t size)
{
    ChunkLink l;
    if (size == 0)
        return l;
    // The first byte sets the chunk size (1..64); the rest is the byte stream.
    const std::size_t step = 1 + (data[0] & 63);
    for (std::size_t i = 1; i < size; i += step)
        l.chunks.emplace_back(reinterpret_cast<const char*>(data) + i, std::min(step, size - i));
    return l;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string whole(reinterpret_cast<const char*>(data), size);
    TsRecord r;
    parseGeodimeter(whole, r);
    parseLeicaGga(whole, r);
    parseTopcon(whole, r);

    ChunkLink a = split(data, size), b = a, c = a;
    CGDM600 gdm;
    gdm.pollMs = 0;
    gdm.read(a, r, 0);
    CLeica_1205P leica;
    leica.pollMs = 0;
    leica.read(b, r, 0);
    CTopcon topcon;
    topcon.pollMs = 0;
    topcon.read(c, r, 0);
    return 0;
}
