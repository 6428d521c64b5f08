/*
 * Holds the fixed table of tile sources and the lookups by index, provider value and menu command.
 * It also builds what is needed to fetch or cache a tile. serverFor reads the address from
 * settings, or uses the entry's default, and passes it through parseServer. tileUrl joins that
 * address with the tile path and query. cacheFile and oldCacheFile place a tile under a source's
 * cache folder. serverHost takes the configured address apart, and bulkForbidden uses it.
 */
#include "TileSources.h"

#include "SettingsStore.h"

#include <QStandardPaths>

#include <array>
#include <cctype>
#include <cstdio>

namespace tilesources {

namespace {
// The cycle map now needs an account key (add "?apikey=..." to its server
// setting); the MapQuest open tiles were retired, so they have no default
// server and say so instead of waiting on a host that no longer answers.
const std::array<TileSource, kCount> kSources{{
    {0, "Mapnik", "/%d/%d/%d.png", "Mapnik", 32891, "Use the Mapnik map provider", "TileServer0",
     "https://tile.openstreetmap.org"},
    {1, "Cyclemap", "/cycle/%d/%d/%d.png", "Cyclemap", 32895, "Use the Cyclemap map provider", "TileServer1",
     "https://tile.thunderforest.com"},
    {2, "Mapquest OSM", "/tiles/1.0.0/osm/%d/%d/%d.png", "MapquestOSM", 32893,
     "Use the Mapquest OSM map provider", "TileServer2", ""},
    {3, "Mapquest Open Aerial", "/tiles/1.0.0/sat/%d/%d/%d.png", "MapquestOpenAerial", 32892,
     "Use the Mapquest Open Aerial map provider", "TileServer3", ""},
}};
// This is the settings section in which serverFor looks up each source's serverKey.
constexpr const char* kSection = "General";
} // namespace

// at() throws std::out_of_range for any index outside 0 .. kCount-1.
const TileSource& byIndex(int i) { return kSources.at(std::size_t(i)); }

const TileSource& forProvider(int provider)
{
    for (const TileSource& s : kSources)
        if (s.provider == provider)
            return s;
    return kSources[0];
}

const TileSource* forCommand(int command)
{
    for (const TileSource& s : kSources)
        if (s.command == command)
            return &s;
    return nullptr;
}

std::string tilePath(const TileSource& s, const tilemath::TileKey& t)
{
    char buf[96];
    // pathFormat holds three %d conversions, filled in as zoom, column and row; for the first
    // entry, zoom 3, column 4 and row 2 give "/3/4/2.png".
    std::snprintf(buf, sizeof buf, s.pathFormat, t.z, t.x, t.y);
    return buf;
}

ServerAddress parseServer(const std::string& text)
{
    ServerAddress a;
    std::string t = text;
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    const std::size_t q = t.find('?');
    if (q != std::string::npos) {
        a.query = t.substr(q + 1);
        t.erase(q);
    }
    while (!t.empty() && t.back() == '/')
        t.pop_back();
    a.base = t;
    return a;
}

ServerAddress serverFor(const TileSource& s, const SettingsStore* store)
{
    // When there is no store, the entry's default is used. An empty default leaves an empty base,
    // and tileUrl then returns no URL.
    const std::string text = store ? store->getString(kSection, s.serverKey, s.defaultServer) : s.defaultServer;
    return parseServer(text);
}

std::string serverHost(const ServerAddress& server)
{
    std::string s = server.base;
    const std::size_t scheme = s.find("://");
    if (scheme != std::string::npos)
        s.erase(0, scheme + 3);
    const std::size_t at = s.find('@');
    const std::size_t slash = s.find('/');
    // User info is removed only when '@' comes before the first '/', so an '@' inside the path is
    // left alone.
    if (at != std::string::npos && (slash == std::string::npos || at < slash))
        s.erase(0, at + 1);
    s = s.substr(0, s.find_first_of("/:"));
    while (!s.empty() && s.back() == '.')
        s.pop_back();
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool bulkForbidden(const ServerAddress& server)
{
    static const std::string osm = "tile.openstreetmap.org";
    const std::string host = serverHost(server);
    return host == osm ||
           (host.size() > osm.size() && host.compare(host.size() - osm.size() - 1, std::string::npos, "." + osm) == 0);
}

std::string tileUrl(const ServerAddress& server, const TileSource& s, const tilemath::TileKey& t)
{
    if (server.base.empty())
        return {};
    std::string url = server.base + tilePath(s, t);
    if (!server.query.empty())
        url += "?" + server.query;
    return url;
}

std::filesystem::path defaultCacheRoot()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    // Below this root, each source has its own sub-folder (cacheFolder), and each tile sits in
    // zoom and column folders as cacheFile builds them.
    return std::filesystem::path(base.toStdString()) / "OSMCtrlApp";
}

std::filesystem::path cacheFolder(const std::filesystem::path& root, const TileSource& s)
{
    return root / s.cacheFolder;
}

std::filesystem::path cacheFile(const std::filesystem::path& folder, const tilemath::TileKey& t)
{
    return folder / std::to_string(t.z) / std::to_string(t.x) / (std::to_string(t.y) + ".png");
}

std::filesystem::path oldCacheFile(const std::filesystem::path& folder, const tilemath::TileKey& t)
{
    // The "_old" file sits beside the tile in the same column folder, differing only in its name.
    return folder / std::to_string(t.z) / std::to_string(t.x) / (std::to_string(t.y) + "_old.png");
}

} // namespace tilesources
