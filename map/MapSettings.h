#pragma once
// The map's ten stored values (section "General") and the interaction
// options that live only for the run.

#include <string>

class SettingsStore;

struct MapSettings {
    static constexpr const char* kSection = "General";
    // Start view when nothing is stored: western Europe.
    static constexpr double kInitialZoom = 5.0;
    static constexpr double kInitialLatitude = 50.0;
    static constexpr double kInitialLongitude = 10.0;

    double zoom = kInitialZoom;          // "ZoomS"
    double longitude = kInitialLongitude; // "LastLongitude"
    double latitude = kInitialLatitude;   // "LastLatitude"
    int tileProvider = 0;                 // "TileProvider"
    bool drawScaleBar = true;             // "DrawScaleBar"
    bool drawTileOutlines = false;        // "DrawTileOutlines"
    bool downloadTiles = true;            // "DownloadTiles"
    bool useNextZoomSqueeze = true;       // "UseNextZoomSqueeze"
    bool usePrevZoomStretch = true;       // "UsePrevZoomStretch"
    bool drawCenterCrossHairs = true;     // "DrawCenterCrossHairs"

    // Not stored.
    bool allowDrag = true;
    bool allowKeyboard = true;
    bool allowMouseZoom = true;
    bool allowDoubleClickZoom = true;
    bool downloadCentreOutwards = true;

    // A missing or unreadable value keeps its default; stored numbers out of
    // range are brought into range (zoom 0..18, latitude of the map's world,
    // longitude -180..180).
    void read(const SettingsStore& store);
    void write(SettingsStore& store) const;
};

// "%f" text of a number, the same in every locale.
std::string mapNumberText(double v);
// Parses "%f" text (a decimal comma is taken too); false when it is no number.
bool parseMapNumber(const std::string& text, double& out);
