// A project's swath coverage from a profile's position file: the records
// become a swath, its track and the gap search on a small grid.

#include "ArrayGeometry.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "FuzzSupport.h"
#include "ProjectCoverage.h"

#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ArrayGeometry geometry = [] {
        ChannelOrderTable order;
        order.setChannelCount(5);
        for (int i = 0; i < 5; ++i)
            order.rows[std::size_t(i)].xShift = float(-0.3 + i * 0.15);
        return ArrayGeometry(CSequenceTables(), order, ArrayGeometrySettings{});
    }();
    static const bool centre = [] {
        std::ofstream(fuzz::workFolder() + "/gps_local.csc", std::ios::binary)
            << "GPS: Center of the Local Coordinate System\n59.00000000000 10.00000000000 20.00000000000";
        return true;
    }();
    (void)centre;
    fuzz::writeFile("Z_000.cpss", data, size);
    ProjectCoverage pc;
    pc.setMaxCells(20000);
    const MapCoverage& m = pc.update(fuzz::workFolder(), "Z", geometry, "Z_000");
    volatile double sink = m.coveredArea + m.gapArea + double(m.gapEdges.size());
    (void)sink;
    return 0;
}
