#pragma once
// GPX 1.1 import: waypoints and track segments. The file is outside input:
// a document type declaration (and with it every entity trick) is refused,
// sizes, nesting and point counts are bounded, coordinates must be numbers
// in range, and the root must be <gpx version="1.1"> in the GPX 1.1 namespace.

#include "MapTypes.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

struct GpxData {
    std::vector<MapWaypoint> waypoints;
    // One polyline per track segment that has points.
    std::vector<MapPolyline> segments;
};

namespace gpx {

constexpr const char* kNamespace = "http://www.topografix.com/GPX/1/1";
constexpr const char* kFileFilter = "GPX Files (*.gpx)";
constexpr qint64 kMaxFileBytes = 64ll * 1024 * 1024;
constexpr std::size_t kMaxPoints = 2'000'000;
constexpr int kMaxDepth = 64;

// `label` names the entries: "<label>, Waypoint n" and
// "<label>, Track t, Track Segment: s" (counted from 1). On failure `error`
// says what is wrong and `out` is left empty.
bool parse(const QByteArray& data, const std::string& label, GpxData& out, std::string& error);
// Reads a file (label: its file name).
bool readFile(const std::string& path, GpxData& out, std::string& error);

// Told now and then how far parsing got (0 .. 1); returning false stops it
// with the error kCancelled.
using Progress = std::function<bool(double)>;
constexpr const char* kCancelled = "the import was cancelled";
bool parse(const QByteArray& data, const std::string& label, GpxData& out, std::string& error,
           const Progress& progress);
bool readFile(const std::string& path, GpxData& out, std::string& error, const Progress& progress);

// "Failed to import file '%s'. Please ensure the file is a valid 1.1 schema GPX file"
std::string failureMessage(const std::string& path);

} // namespace gpx
