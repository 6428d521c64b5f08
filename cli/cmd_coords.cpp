// delva coords: a position in UTM and, with a local centre, in metres north,
// east and up from it, one "key: value" per line.
#include "CliCommand.h"

#include "Geodesy.h"
#include "NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The usage line is printed on errors and for --help, and is also the text handed to
// registerCliCommand.
const char* const kUsage = "delva coords LAT LON [ALT] [--centre LAT LON ALT]";

// Prints the reason and the usage line to standard error and returns 2, the exit status the help
// text gives for bad arguments.
int usage(const std::string& why)
{
    std::fprintf(stderr, "delva coords: %s\nUsage: %s\n", why.c_str(), kUsage);
    return 2;
}

// A value counts only if numtext::parse moved p all the way to end and the result is finite. So
// "12abc" is refused because p stops before the end, and an infinite or NaN result is refused by
// std::isfinite.
bool number(const std::string& s, double& out)
{
    const char* p = s.c_str();
    const char* end = p + s.size();
    return numtext::parse(p, end, out) && p == end && std::isfinite(out);
}

int runCoords(const std::vector<std::string>& args)
{
    std::vector<double> pos, centre;
    bool withCentre = false;
    // Words that are not options are collected in order into pos. --centre takes the three words
    // after it as the centre.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::printf("Usage: %s\n", kUsage);
            return 0;
        }
        if (a == "--centre" || a == "--center") {
            // A second --centre is refused, so centre holds exactly three values whenever
            // withCentre is true. That is what lets centre[0], centre[1] and centre[2] be indexed
            // below without a size check.
            if (withCentre)
                return usage("--centre given twice");
            withCentre = true;
            for (int k = 0; k < 3; ++k) {
                double v;
                // Advancing the shared index i keeps the centre values from being read again as
                // position values. With "--centre 1 2", the third step reaches args.size() and is
                // refused.
                if (++i >= args.size() || !number(args[i], v))
                    return usage("--centre takes LAT LON ALT");
                centre.push_back(v);
            }
            continue;
        }
        double v;
        if (!number(a, v))
            return usage("not a number: " + a);
        pos.push_back(v);
    }
    if (pos.size() < 2 || pos.size() > 3)
        return usage("LAT and LON are required, ALT is optional");
    // Without ALT the altitude is 0, so height then comes out as the negative of the centre's
    // altitude.
    const double lat = pos[0], lon = pos[1], alt = pos.size() > 2 ? pos[2] : 0.0;
    if (lat < -90 || lat > 90 || (withCentre && (centre[0] < -90 || centre[0] > 90)))
        return usage("latitudes lie between -90 and 90");
    // Beyond 180 there is no UTM zone: the result would be a zone 0 and a negative easting.
    if (lon < -180 || lon > 180 || (withCentre && (centre[1] < -180 || centre[1] > 180)))
        return usage("longitudes lie between -180 and 180");

    const geo::Utm u = geo::ToUtm(lat, lon);
    std::printf("utm_zone: %s\n", u.zoneText.c_str());
    std::printf("utm_northing: %s\n", numtext::fixed(u.northing, 3).c_str());
    std::printf("utm_easting: %s\n", numtext::fixed(u.easting, 3).c_str());
    if (withCentre) {
        // LocalOffsets is given the centre latitude and the latitude and longitude differences in
        // degrees. For example, lat 48.1 with centre 48.0 passes a northward difference of 0.1.
        const geo::Offsets o = geo::LocalOffsets(centre[0], lat - centre[0], lon - centre[1]);
        std::printf("north: %s\n", numtext::fixed(o.north, 3).c_str());
        std::printf("east: %s\n", numtext::fixed(o.east, 3).c_str());
        // Height is the plain altitude difference and does not go through LocalOffsets.
        std::printf("height: %s\n", numtext::fixed(alt - centre[2], 3).c_str());
    }
    return 0;
}

const char* const kHelp =
    "Converts a WGS-84 position (decimal degrees, negative south and west) to UTM\n"
    "and, with a local centre, to metres north, east and up from that centre, with\n"
    "the program's own conversions.\n"
    "\n"
    "Options:\n"
    "  --centre LAT LON ALT\n"
    "                     the local centre (as in gps_local.csc); ALT of the position\n"
    "                     defaults to 0\n"
    "  --help, -h         this text\n"
    "\n"
    "Prints utm_zone, utm_northing, utm_easting and, with --centre, north, east, height,\n"
    "one \"key: value\" per line (metres, 3 decimals).\n"
    "Latitudes lie within -90..90 and longitudes within -180..180 (both for the position\n"
    "and the centre); anything else is refused.\n"
    "Exit status: 0 done; 2 bad arguments.\n";

// The command is registered while this namespace-scope constant is initialized, that is during
// static initialization.
const bool reg = registerCliCommand({"coords", kUsage, &runCoords, kHelp});

} // namespace
