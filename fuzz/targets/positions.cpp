// Position files of a stored profile. cpss: PROFILE.cpss read and exported to
// a .pos file, walked by distance and numbered by trace. pss: the older text
// PROFILE.pss opened, which converts it to .cpss and reads that back.

#include "FuzzSupport.h"
#include "ProfilePositions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::removeFiles("P.");
    fuzz::removeFiles("P_G");
    const std::string base = fuzz::workFolder() + "/P";
    ProfilePositions pp;
#if defined(DELVA_FUZZ_LEGACY_PSS)
    fuzz::writeFile("P.pss", data, size);
    pp.OpenPositions(base);
#else
    fuzz::writeFile("P.cpss", data, size);
    pp.ReadPositionFile(base);
#endif
    double interval = 0.05;
    const int traces = pp.positions.empty() ? 2 : pp.positions.back().traceNumber;
    pp.ExportPositions(fuzz::workFolder(), "P", interval, traces);
    interval = 0.05;
    pp.ExportPositionsByTrace(fuzz::workFolder(), "P", interval, traces);
    return 0;
}
