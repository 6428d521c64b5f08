/*
 * Turns a project's ".cor" coordinate files into map polylines. readProjectTracks picks the
 * matching files in one folder and sorts them, then hands each to readCorFile, which keeps only
 * the lines that readLine accepts as a geographic point.
 */
#include "SwathTracks.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace swathtracks {

namespace {
bool readLine(const std::string& line, GeoPoint& p)
{
    // The classic locale keeps '.' as the decimal point whatever the user's locale is.
    std::istringstream in(line);
    in.imbue(std::locale::classic());
    long long number = 0;
    std::string date, time;
    double lat = 0, lon = 0, height = 0;
    char ns = 0, ew = 0, unit = 0;
    int quality = 0;
    // All ten fields must read, so a line that stops before quality is refused; height, unit and
    // quality are not used further. A '\r' left by binary reading is whitespace and does not
    // matter.
    if (!(in >> number >> date >> time >> lat >> ns >> lon >> ew >> height >> unit >> quality))
        return false;
    if (number <= 0)
        return false;
    // Only upper-case hemisphere letters are accepted.
    if (ns == 'S')
        lat = -lat;
    else if (ns != 'N')
        return false;
    if (ew == 'W')
        lon = -lon;
    else if (ew != 'E')
        return false;
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90 || std::fabs(lon) > 180)
        return false;
    p = {lat, lon};
    return true;
}
} // namespace

MapPolyline readCorFile(const std::filesystem::path& file)
{
    MapPolyline line;
    line.name = "Swath";
    // A file that does not open reads no lines and gives a polyline with no points.
    std::ifstream in(file, std::ios::binary);
    std::string text;
    while (std::getline(in, text)) {
        GeoPoint p;
        if (readLine(text, p))
            line.points.push_back(p);
    }
    return line;
}

std::vector<MapPolyline> readProjectTracks(const std::filesystem::path& folder, const std::string& projectName)
{
    std::vector<MapPolyline> tracks;
    if (projectName.empty())
        return tracks;
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error_code overloads make a missing or unreadable folder end the scan with no tracks
    // instead of throwing.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string name = it->path().filename().string();
        // The match is case-sensitive: for project "P1", both "P1_a.cor" and "P1.cor" match, while
        // "p1.cor" and "P1.COR" do not.
        if (name.size() >= projectName.size() + 4 && name.compare(0, projectName.size(), projectName) == 0 &&
            name.compare(name.size() - 4, 4, ".cor") == 0)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        MapPolyline t = readCorFile(f);
        if (!t.points.empty())
            tracks.push_back(std::move(t));
    }
    return tracks;
}

} // namespace swathtracks
