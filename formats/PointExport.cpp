/*
 * Gathers the picks and markers of profiles into a PointSet and renders it as CSV, GeoJSON or KML
 * text, or as a KMZ file. AddProfilePoints fills the points and, for geographic profiles, the
 * tracks, taking coordinates from the georeference through PlacePick or the reference point. Each
 * renderer then walks the same columns() list, so all formats carry the same fields in the picks
 * file's order. GeoJSON and KML skip points lacking latitude or longitude, which withoutLatLon
 * counts, while CSV keeps every point. WriteKmz zips finished KML text into a ".part" file and
 * renames it over the target.
 */
#include "PointExport.h"

#include "JsonText.h"
#include "ProfileGeoref.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

// Escapes the five XML special characters and turns other control characters into spaces, so any
// text can sit in KML element content or in a quoted attribute value; "a<b & c" becomes "a&lt;b
// &amp; c".
std::string xml(const std::string& s)
{
    std::string o;
    for (char c : s) {
        switch (c) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        case '\'': o += "&apos;"; break;
        default:
            // Control characters other than tab and line breaks are not XML.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
                o += ' ';
            else
                o += c;
        }
    }
    return o;
}

// An absent value becomes empty text, which CSV leaves blank, GeoJSON writes as null and KML as an
// empty value.
std::string opt(const std::optional<double>& v, int decimals) { return v ? formatNumber(*v, decimals) : ""; }

// The CSV columns of a point, in the picks file's order, as text.
std::vector<std::pair<std::string, std::string>> columns(const ExportPoint& e)
{
    const Pick& p = e.pick;
    const bool m = e.marker;
    // Markers blank the sample, time, depth and channel; coordinates, code and note come from the
    // pick either way. Plan coordinates keep 3 decimals (millimetres), degrees keep 9.
    return {
        {"trace", std::to_string(p.trace)},
        {"sample", m ? "" : std::to_string(p.sample)},
        {"time_ns", m ? "" : formatNumber(p.timeNs, 4)},
        {"depth_m", m ? "" : formatNumber(p.depthM, 4)},
        {"channel", m ? "" : std::to_string(p.channel)},
        {"easting", opt(p.easting, 3)},
        {"northing", opt(p.northing, 3)},
        {"latitude", opt(p.latitude, 9)},
        {"longitude", opt(p.longitude, 9)},
        {"code", p.code},
        {"note", p.note},
    };
}

// Only code and note are text; every other column goes into GeoJSON bare as a number, or as null
// when empty.
bool numericColumn(const std::string& name) { return name != "code" && name != "note"; }

} // namespace

// A point counts when either latitude or longitude is absent, the same test GeoJSON and KML use to
// skip it.
int PointSet::withoutLatLon() const
{
    int n = 0;
    for (const ExportPoint& e : points)
        n += e.pick.latitude && e.pick.longitude ? 0 : 1;
    return n;
}

void PlacePick(Pick& p, const ProfileGeoref& geo)
{
    // Without positions the pick keeps whatever coordinates it already had.
    if (!geo.hasPositions())
        return;
    // The pick lies at its channel's midpoint at its trace. Latitude and longitude are cleared
    // when the georeference is not geographic, so the pick does not keep degrees that disagree
    // with the new plan coordinates.
    const PlanXY at = geo.midpoint(p.trace, p.channel);
    const auto pr = geo.project(at);
    p.easting = pr.easting;
    p.northing = pr.northing;
    if (auto ll = geo.latLon(at)) {
        p.latitude = ll->first;
        p.longitude = ll->second;
    } else {
        p.latitude.reset();
        p.longitude.reset();
    }
}

void AddProfilePoints(PointSet& out, const std::string& profile, const std::vector<Pick>& picks,
                      const std::vector<Marker>& markers, const std::array<std::string, 10>& markerTexts,
                      const ProfileGeoref& geo)
{
    for (const Pick& p : picks) {
        ExportPoint e{profile, p, false};
        // A pick counts as placed when it has either a stored easting or a stored latitude; only
        // picks with neither get coordinates from `geo`.
        if (!e.pick.easting && !e.pick.latitude)
            PlacePick(e.pick, geo);
        out.points.push_back(std::move(e));
    }
    for (const Marker& m : markers) {
        // Markers at trace 0 or below are dropped.
        if (m.trace <= 0)
            continue;
        ExportPoint e;
        e.profile = profile;
        e.marker = true;
        e.pick.trace = m.trace;
        e.pick.code = "marker";
        // The marker's text is trimmed of leading and trailing spaces, and blank text falls back
        // to its type number: "  Pipe " gives "Pipe", "   " for type 3 gives "marker 3".
        std::string text = m.type <= 9 ? markerTexts[m.type] : std::string();
        const auto a = text.find_first_not_of(' ');
        text = a == std::string::npos ? std::string() : text.substr(a, text.find_last_not_of(' ') - a + 1);
        e.pick.note = text.empty() ? "marker " + std::to_string(m.type) : text;
        // A marker has no channel, so it lies at the array's reference point. Unlike a pick, its
        // latitude and longitude simply stay unset when the profile is not geographic.
        if (geo.hasPositions()) {
            const PlanXY at = geo.reference(m.trace);
            const auto pr = geo.project(at);
            e.pick.easting = pr.easting;
            e.pick.northing = pr.northing;
            if (auto ll = geo.latLon(at)) {
                e.pick.latitude = ll->first;
                e.pick.longitude = ll->second;
            }
        }
        out.points.push_back(std::move(e));
    }
    // Tracks exist only for geographic profiles. Each pair is stored longitude first, the order
    // KML coordinates use, and a track of fewer than two points is dropped because a line needs
    // two.
    if (geo.geographic()) {
        ProfileTrack t;
        t.profile = profile;
        for (const PositionRecord& r : geo.positions())
            if (auto ll = geo.latLon({r.east, r.north}))
                t.lonLat.emplace_back(ll->second, ll->first);
        if (t.lonLat.size() >= 2)
            out.tracks.push_back(std::move(t));
    }
}

std::string PointsCsv(const PointSet& s)
{
    // The header row, then one line per point, with the profile appended after the picks file's
    // columns.
    std::string t = std::string(kPickHeader) + ",profile\n";
    for (const ExportPoint& e : s.points) {
        std::string l;
        for (const auto& [name, value] : columns(e))
            l += CsvField(value) + ',';
        t += l + CsvField(e.profile) + '\n';
    }
    return t;
}

std::string PointsGeoJson(const PointSet& s)
{
    // The comma goes before every feature but the first. With no placed points the result is a
    // collection with an empty features array.
    std::string t = "{\"type\":\"FeatureCollection\",\"features\":[";
    bool firstFeature = true;
    for (const ExportPoint& e : s.points) {
        if (!e.pick.latitude || !e.pick.longitude)
            continue;
        t += firstFeature ? "\n" : ",\n";
        firstFeature = false;
        // RFC 7946: longitude first.
        t += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[" +
            formatNumber(*e.pick.longitude, 9) + "," + formatNumber(*e.pick.latitude, 9) + "]},\"properties\":{";
        t += "\"profile\":" + jsonString(e.profile);
        for (const auto& [name, value] : columns(e)) {
            t += ",\"" + name + "\":";
            if (value.empty())
                t += numericColumn(name) ? "null" : "\"\"";
            else
                t += numericColumn(name) ? value : jsonString(value);
        }
        t += "}}";
    }
    return t + "\n]}\n";
}

std::string PointsKml(const PointSet& s, const std::string& title)
{
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n<name>" +
        xml(title) + "</name>\n";
    // Profile names in order of first appearance, points first and then tracks, so a profile that
    // has only a track still gets a folder.
    std::vector<std::string> profiles;
    for (const ExportPoint& e : s.points)
        if (std::find(profiles.begin(), profiles.end(), e.profile) == profiles.end())
            profiles.push_back(e.profile);
    for (const ProfileTrack& tr : s.tracks)
        if (std::find(profiles.begin(), profiles.end(), tr.profile) == profiles.end())
            profiles.push_back(tr.profile);
    for (const std::string& prof : profiles) {
        t += "<Folder>\n<name>" + xml(prof) + "</name>\n";
        // Within a folder the track line comes first, as space-separated lon,lat,0 triples,
        // followed by the profile's placed points.
        for (const ProfileTrack& tr : s.tracks) {
            if (tr.profile != prof)
                continue;
            t += "<Placemark>\n<name>" + xml(prof) + " track</name>\n<LineString>\n<tessellate>1</tessellate>\n"
                 "<coordinates>";
            for (const auto& [lon, lat] : tr.lonLat)
                t += formatNumber(lon, 9) + "," + formatNumber(lat, 9) + ",0 ";
            t += "</coordinates>\n</LineString>\n</Placemark>\n";
        }
        for (const ExportPoint& e : s.points) {
            if (e.profile != prof || !e.pick.latitude || !e.pick.longitude)
                continue;
            // Each point is named by its code; a description appears only when the note is not
            // empty.
            t += "<Placemark>\n<name>" + xml(e.pick.code) + "</name>\n";
            if (!e.pick.note.empty())
                t += "<description>" + xml(e.pick.note) + "</description>\n";
            t += "<ExtendedData>\n";
            for (const auto& [name, value] : columns(e))
                t += "<Data name=\"" + name + "\"><value>" + xml(value) + "</value></Data>\n";
            t += "</ExtendedData>\n<Point>\n<coordinates>" + formatNumber(*e.pick.longitude, 9) + "," +
                formatNumber(*e.pick.latitude, 9) + ",0</coordinates>\n</Point>\n</Placemark>\n";
        }
        t += "</Folder>\n";
    }
    return t + "</Document>\n</kml>\n";
}

bool WriteKmz(const std::string& path, const std::string& kml, std::string& error)
{
    // The archive is built beside the target, after removing any leftover part file, so `path` is
    // replaced only by a finished archive when the rename succeeds.
    const std::string part = path + ".part";
    std::remove(part.c_str());
    int err = 0;
    zip_t* z = zip_open(part.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) {
        error = "cannot create " + path;
        return false;
    }
    // With a free flag of 0, libzip reads `kml` in place when zip_close runs, so the string must
    // stay alive until then. If zip_file_add fails, the source still belongs to the caller and is
    // freed here.
    zip_source_t* src = zip_source_buffer(z, kml.data(), kml.size(), 0);
    if (!src || zip_file_add(z, "doc.kml", src, ZIP_FL_ENC_UTF_8) < 0) {
        if (src)
            zip_source_free(src);
        error = "cannot write " + path + ": " + zip_strerror(z);
        zip_discard(z);
        return false;
    }
    // When zip_close fails, the handle stays open and is discarded, and the part file is removed.
    if (zip_close(z) != 0) {
        error = "cannot write " + path + ": " + zip_strerror(z);
        zip_discard(z);
        std::remove(part.c_str());
        return false;
    }
    // A failed rename removes the part file and leaves `path` as it was.
    std::error_code ec;
    std::filesystem::rename(part, path, ec);
    if (ec) {
        std::remove(part.c_str());
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}
