// .mrk marker file: read, then written out through a new marker file and read
// again; the second reading must give the same markers.

#include "FuzzSupport.h"
#include "MarkerFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("P.mrk", data, size);
    MarkerFile m;
    if (m.ReadMarkerFile(path) != 0)
        std::abort();
    const std::vector<Marker> read = m.markers();

    const std::string copy = fuzz::workFolder() + "/copy.mrk";
    MarkerFile out;
    if (out.OpenMarkerFile(copy) != 0)
        std::abort();
    for (const Marker& k : read)
        out.AddMarker(k.type, k.trace);
    out.CloseMarkerFile(true);
    MarkerFile back;
    back.ReadMarkerFile(copy);
    // Trace 0 and below are not written; everything else must come back.
    std::vector<Marker> kept;
    for (const Marker& k : read)
        if (k.trace > 0)
            kept.push_back(k);
    if (back.markers() != kept)
        std::abort();
    return 0;
}
