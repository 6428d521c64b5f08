// GPX import ("&Import GPX File...") as the map reads a chosen file, and the
// swath-track reader on the same bytes taken as a ".cor" coordinate file.
// Every point read must be a finite position inside the world.

#include "FuzzSupport.h"
#include "GpxReader.h"
#include "SwathTracks.h"

#include <cmath>
#include <cstdlib>

namespace {
void check(const GeoPoint& p)
{
    if (!std::isfinite(p.lat) || !std::isfinite(p.lon) || std::fabs(p.lat) > 90 || std::fabs(p.lon) > 180)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("input.gpx", data, size);
    GpxData d;
    std::string error;
    if (gpx::readFile(path, d, error)) {
        for (const auto& w : d.waypoints)
            check(w.pos);
        for (const auto& s : d.segments) {
            if (s.points.empty())
                std::abort();
            for (const auto& p : s.points)
                check(p);
        }
    } else if (error.empty() || !d.waypoints.empty() || !d.segments.empty()) {
        std::abort();
    }

    const MapPolyline track = swathtracks::readCorFile(path);
    for (const auto& p : track.points)
        check(p);
    return 0;
}
