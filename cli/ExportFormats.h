/*
 * Declares the entry points of the export command's open formats, and their help text.
 * wantsFormatExport decides from the argument vector whether runFormatExport handles the call, or
 * whether it stays with the slicing program's export. DELVA_FORMAT_EXPORT_HELP is a chain of
 * string literals, so it can be pasted after another help literal and joined with it at compile
 * time.
 */
#pragma once
// `delva export PATH --format segy|csv|geojson|kml|kmz [--out FILE]`.
#include <string>
#include <vector>

// True when the arguments ask for one of the open formats (a --format other
// than the slicing program's "tomvex").
bool wantsFormatExport(const std::vector<std::string>& args);
// Takes the same argument vector that wantsFormatExport inspected; its int result is the command's
// exit status.
int runFormatExport(const std::vector<std::string>& args);

// The text opens with "\n" and each line ends in "\n", so when it is appended to a help text it
// forms a paragraph of its own.
#define DELVA_FORMAT_EXPORT_HELP                                                            \
    "\n"                                                                                    \
    "Open formats (--format FORMAT [--out FILE]):\n"                                        \
    "  --format segy     one SEG-Y rev. 2 file per profile, PROFILE.sgy in PROJECT_Tomvex:\n" \
    "                    every stored trace of every channel, 2-byte samples as stored,\n" \
    "                    the time axis in picoseconds where SEG-Y counts microseconds,\n"  \
    "                    transmitter, receiver and midpoint coordinates in centimetres\n"  \
    "  --format csv      every pick and marker of the profile or project: the columns of\n" \
    "                    PROFILE.picks.csv plus the profile (markers: code \"marker\")\n"  \
    "  --format geojson  the same as RFC 7946 points (longitude, latitude, WGS 84)\n"      \
    "  --format kml      placemarks in a folder per profile, and the track of the array\n" \
    "  --format kmz      the KML zipped as doc.kml\n"                                       \
    "  --out FILE        the file to write (SEG-Y: only for a single profile); default\n"   \
    "                    PROJECT_Tomvex/NAME.EXT beside the profile or project\n"           \
    "Points without geographic coordinates (no GPS positions or no local centre) are\n"    \
    "only in the CSV; the count is printed as without_coordinates.\n"
