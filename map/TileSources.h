#pragma once
// The four tile sources: tile path on the server, cache sub-folder, menu
// command and the setting that holds the server address. Paths of the tile
// cache on disk.

#include "TileMath.h"

#include <filesystem>
#include <string>

class SettingsStore;

struct TileSource {
    int provider;              // value of "TileProvider"
    const char* name;          // for messages
    const char* pathFormat;    // zoom, column, row
    const char* cacheFolder;   // sub-folder of the cache root
    int command;               // menu command that selects it
    const char* menuText;
    const char* serverKey;     // setting with the server address
    const char* defaultServer; // empty: no server known (retired service)
};

namespace tilesources {

constexpr int kCount = 4;
const TileSource& byIndex(int i);
// Any unknown provider value selects the standard OpenStreetMap tiles.
const TileSource& forProvider(int provider);
// The source a menu command selects, or null.
const TileSource* forCommand(int command);

// "/%d/%d/%d.png" filled with zoom, column, row.
std::string tilePath(const TileSource& s, const tilemath::TileKey& t);

// Server address: "TileServerN" of section "General", the default when not
// set. Trailing slashes are dropped; a "?query" part is kept apart so it can
// follow the tile path (servers that want a key).
struct ServerAddress {
    std::string base;  // scheme://host[:port][/prefix]
    std::string query; // without '?', may be empty
};
ServerAddress serverFor(const TileSource& s, const SettingsStore* store);
ServerAddress parseServer(const std::string& text);
// The standard OpenStreetMap tile servers (tile.openstreetmap.org and its
// sub-domains): their usage policy forbids bulk downloading and asks that
// tiles are not marked for rendering again, so the map operations offer
// neither for them.
bool bulkForbidden(const ServerAddress& server);
// Host name of a server address, in lower case ("" when there is none).
std::string serverHost(const ServerAddress& server);
// Full URL of a tile; empty when the source has no server.
std::string tileUrl(const ServerAddress& server, const TileSource& s, const tilemath::TileKey& t);

// Root of the tile cache: "OSMCtrlApp" in the user's cache folder
// ($XDG_CACHE_HOME, ~/.cache by default). Empty when that cannot be found.
std::filesystem::path defaultCacheRoot();
std::filesystem::path cacheFolder(const std::filesystem::path& root, const TileSource& s);
// "<folder>/<z>/<x>/<y>.png" and the "_old" copy kept while a tile is replaced.
std::filesystem::path cacheFile(const std::filesystem::path& folder, const tilemath::TileKey& t);
std::filesystem::path oldCacheFile(const std::filesystem::path& folder, const tilemath::TileKey& t);

} // namespace tilesources
