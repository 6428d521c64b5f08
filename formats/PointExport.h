#pragma once
// The picks and markers of profiles as points for maps and GIS: CSV (the
// picks file's columns plus the profile), GeoJSON (RFC 7946: WGS 84
// longitude, latitude), KML and KMZ (a folder per profile with its points
// and the track of the array as a line).
#include "MarkerFile.h"
#include "PickFile.h"

#include <array>
#include <string>
#include <vector>

class ProfileGeoref;

struct ExportPoint {
    std::string profile;
    Pick pick;           // a marker has code "marker" and its text as note
    bool marker = false; // markers have no sample, time, depth or channel
};

struct ProfileTrack {
    std::string profile;
    std::vector<std::pair<double, double>> lonLat; // the array's reference point, in trace order
};

struct PointSet {
    std::vector<ExportPoint> points;
    std::vector<ProfileTrack> tracks;
    // Points without latitude and longitude (left out of GeoJSON and KML).
    int withoutLatLon() const;
};

// Adds one profile's picks and markers. Picks keep the coordinates stored with
// them and get those of `geo` where they have none; markers lie at the
// array's reference point at their trace. markerTexts[k] is the text of
// marker type k (1-9).
void AddProfilePoints(PointSet& out, const std::string& profile, const std::vector<Pick>& picks,
                      const std::vector<Marker>& markers, const std::array<std::string, 10>& markerTexts,
                      const ProfileGeoref& geo);

// Fills the coordinate fields of a pick at its trace and channel.
void PlacePick(Pick& p, const ProfileGeoref& geo);

std::string PointsCsv(const PointSet& s);
std::string PointsGeoJson(const PointSet& s);
std::string PointsKml(const PointSet& s, const std::string& title);
// A zip holding doc.kml, written by replace-and-rename. False with `error`.
bool WriteKmz(const std::string& path, const std::string& kml, std::string& error);
