// PROFILE.picks.csv: read; what is accepted is written out and must read back
// to the same picks.

#include "FuzzSupport.h"
#include "PickFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("P.picks.csv", data, size);
    PickFile f;
    if (!f.read(path)) {
        if (f.error.empty() || !f.picks.empty())
            std::abort();
        return 0;
    }
    const std::string copy = fuzz::workFolder() + "/copy.picks.csv";
    if (!f.write(copy))
        std::abort();
    PickFile back;
    if (!back.read(copy) || back.picks.size() != f.picks.size())
        std::abort();
    // Numbers are written rounded; the texts and whole numbers come back exactly.
    for (std::size_t i = 0; i < f.picks.size(); ++i) {
        const Pick& a = f.picks[i];
        const Pick& b = back.picks[i];
        if (a.trace != b.trace || a.sample != b.sample || a.channel != b.channel || a.code != b.code ||
            a.note != b.note || a.latitude.has_value() != b.latitude.has_value())
            std::abort();
    }
    return 0;
}
