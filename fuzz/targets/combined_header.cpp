// Combined .rad of the slicing export: read back as `delva info` reads it, and
// a one-channel profile with this header exported as the program exports a
// stored profile (position file, combined file and header into the work
// folder).

#include "CProfileSet.h"
#include "ChannelOrderTable.h"
#include "FuzzSupport.h"
#include "SlicingExport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::uint8_t> rd3(3001, 0x22);
    fuzz::removeFiles("C_");
    fuzz::removeFiles("out");
    fuzz::writeFile("C_A000.rd3", rd3.data(), rd3.size());
    const std::string rad = fuzz::writeFile("C_A000.rad", data, size);

    CombinedHeaderTail tail;
    if (ReadCombinedHeaderTail(rad, tail))
        (void)(tail.xOffsets.size() + tail.yOffsets.size());

    CProfileSet set;
    if (set.OpenExisting(rad) == 0) {
        ChannelOrderTable order;
        order.setChannelCount(set.channels);
        for (int i = 0; i < set.channels; ++i)
            order.rows[i].processing = 1;
        SlicingExportOptions o;
        o.exportFolder = fuzz::workFolder() + "/out";
        o.order = &order;
        o.triggerMode = set.profiles.front()->triggerMode;
        (void)ExportForSlicing(set, o);
        set.CloseAll(false);
    }
    return 0;
}
