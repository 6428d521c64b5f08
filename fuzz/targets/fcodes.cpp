// "FCODES.TXT" and the raw feature files read back at every opening of the
// features dialog (Lines_Gnn.pos.raw, Points_Gnn.pos.raw): read, and for
// the feature files written and read again; the second reading must match.

#include "FeatureCodes.h"
#include "Features.h"
#include "FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("FCODES.TXT", data, size);
    const FeatureCodes codes = readFeatureCodes(path);
    for (const auto& c : codes.points)
        (void)c.name.size();

    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto points = parsePointsFile(text);
    const auto back = parsePointsFile(pointsFileText(points));
    if (back.size() != points.size())
        std::abort();
    const auto lines = parseLinesFile(text);
    const auto linesBack = parseLinesFile(linesFileText(lines));
    // Lines without points are not written; thinning never adds points.
    std::size_t withPoints = 0;
    for (const auto& l : lines)
        withPoints += !l.points.empty();
    if (linesBack.size() != withPoints)
        std::abort();
    return 0;
}
