// .rad header: a one-channel profile opened as the program opens a stored
// profile (header, trace count repair against a .rd3 of 3001 bytes, names),
// then a window of traces loaded and the header written back, which must
// open again to the same numbers.

#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::uint8_t> rd3(3001, 0x11);
    fuzz::removeFiles("F_A0");
    fuzz::writeFile("F_A000.rd3", rd3.data(), rd3.size());
    const std::string rad = fuzz::writeFile("F_A000.rad", data, size);

    ChannelOrderTable order;
    CProfileSet set;
    if (set.OpenExisting(rad, &order) == 0) {
        // The repair of whatever the header claims leaves files that agree.
        std::string report;
        if (set.RepairFiles(report) && !set.Disagreements().empty())
            std::abort();
        CProfile& p = *set.profiles.front();
        p.LoadWindow(0, std::min(p.tracesStored, 40));
        std::vector<std::int16_t> window(std::size_t(p.samples) * 4);
        p.CopyWindow(window.data(), 0, 4);
        (void)p.headerText(HeaderPerChannel, nullptr);
        (void)p.headerText(HeaderCombined, &order);
        const int samples = p.samples, steps = p.frequencySteps, stacks = p.stacks, traces = p.tracesStored;
        const int channels = set.channels;
        const bool written = set.WriteHeaders() == 0;
        set.CloseAll(false);

        // The header the program wrote must open to the same numbers.
        CProfileSet again;
        if (written) {
            if (again.OpenExisting(rad) != 0)
                std::abort();
            const CProfile& q = *again.profiles.front();
            if (q.samples != samples || q.frequencySteps != steps || q.stacks != stacks || q.tracesStored != traces ||
                again.channels != channels)
                std::abort();
        }
    }
    return 0;
}
