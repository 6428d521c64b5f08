/*
 * Converts the map's settings to and from the settings store. Numbers are written as six-decimal
 * text and read back with a parser that ignores the locale and also takes a decimal comma or a
 * leading plus. read() assigns a field only when its stored value parses, and it brings view
 * values into range and resets unknown tile providers. write() stores every field each time it is
 * called.
 */
#include "MapSettings.h"

#include "FileNumbers.h"
#include "SettingsStore.h"
#include "TileMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>

std::string mapNumberText(double v)
{
    // Six fractional digits, the "%f" form that parseMapNumber reads back.
    return filenum::fixed(v, 6);
}

bool parseMapNumber(const std::string& text, double& out)
{
    std::string t = text;
    // The comma becomes a dot first, so "50,5" reads as 50.5; std::from_chars always uses the C
    // locale.
    std::replace(t.begin(), t.end(), ',', '.');
    const auto first = t.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const char* b = t.data() + first;
    const char* e = t.data() + t.size();
    // std::from_chars refuses a leading '+', so it is stepped over here, after leading spaces and
    // tabs. Only r.ec is checked, so text after the number does not stop a parse: "12 m" reads as
    // 12.
    if (*b == '+')
        ++b;
    double v = 0;
    const auto r = std::from_chars(b, e, v);
    // std::from_chars accepts "inf" and "nan", so they are turned away here and the field keeps
    // its value.
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

void MapSettings::read(const SettingsStore& s)
{
    double v = 0;
    // Each view value is assigned only when its text parses; otherwise the field keeps what it
    // held.
    if (parseMapNumber(s.getString(kSection, "ZoomS", ""), v))
        zoom = std::clamp(v, double(tilemath::kMinZoom), double(tilemath::kMaxZoom));
    if (parseMapNumber(s.getString(kSection, "LastLongitude", ""), v))
        longitude = std::clamp(v, -180.0, 180.0);
    if (parseMapNumber(s.getString(kSection, "LastLatitude", ""), v))
        latitude = tilemath::clampLatitude(v);
    // Unknown sources fall back to the standard tiles and are stored as such.
    tileProvider = s.getInt(kSection, "TileProvider", 0);
    // Providers 0..3 are known. A stored 7 becomes 0, and write() then stores 0.
    if (tileProvider < 0 || tileProvider > 3)
        tileProvider = 0;
    // Any nonzero stored integer reads as true.
    drawScaleBar = s.getInt(kSection, "DrawScaleBar", 1) != 0;
    drawTileOutlines = s.getInt(kSection, "DrawTileOutlines", 0) != 0;
    downloadTiles = s.getInt(kSection, "DownloadTiles", 1) != 0;
    useNextZoomSqueeze = s.getInt(kSection, "UseNextZoomSqueeze", 1) != 0;
    usePrevZoomStretch = s.getInt(kSection, "UsePrevZoomStretch", 1) != 0;
    drawCenterCrossHairs = s.getInt(kSection, "DrawCenterCrossHairs", 1) != 0;
}

void MapSettings::write(SettingsStore& s) const
{
    // All ten keys are written on every call, whether or not they changed.
    s.setString(kSection, "ZoomS", mapNumberText(zoom));
    s.setString(kSection, "LastLongitude", mapNumberText(longitude));
    s.setString(kSection, "LastLatitude", mapNumberText(latitude));
    s.setInt(kSection, "TileProvider", tileProvider);
    s.setInt(kSection, "DrawScaleBar", drawScaleBar ? 1 : 0);
    s.setInt(kSection, "DrawTileOutlines", drawTileOutlines ? 1 : 0);
    s.setInt(kSection, "DownloadTiles", downloadTiles ? 1 : 0);
    s.setInt(kSection, "UseNextZoomSqueeze", useNextZoomSqueeze ? 1 : 0);
    s.setInt(kSection, "UsePrevZoomStretch", usePrevZoomStretch ? 1 : 0);
    s.setInt(kSection, "DrawCenterCrossHairs", drawCenterCrossHairs ? 1 : 0);
}
