// .fdf filter definitions: loaded, saved and loaded again, and the list
// applied to a block of traces as the radargram and `delva filter` do.

#include "CFilter.h"
#include "FilterList.h"
#include "FuzzSupport.h"

#include <cmath>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("list.fdf", data, size);
    FilterList list;
    if (!list.Load(path))
        return 0;
    const std::string copy = fuzz::workFolder() + "/copy.fdf";
    if (!list.Save(copy))
        std::abort();
    FilterList again;
    if (!again.Load(copy) || again.filters.size() != list.filters.size())
        std::abort(); // a saved list must load back whole

    static const int kShapes[2][2] = {{64, 24}, {3, 1}};
    for (const auto& shape : kShapes) {
        MeasureInfo info{};
        info.samples = shape[0];
        info.traces = shape[1];
        info.frequency = 10000.0;
        info.antennaSeparation = 0.2;
        info.interval = 0.05;
        info.intervalKind = 1;
        const std::size_t n = std::size_t(info.samples) * std::size_t(info.traces);
        std::vector<std::int16_t> in(n), out(n);
        for (std::size_t i = 0; i < n; ++i)
            in[i] = std::int16_t(3000.0 * std::sin(double(i) * 0.3) + double(i % 7) * 100.0);
        list.Apply(in.data(), out.data(), info);
    }
    return 0;
}
