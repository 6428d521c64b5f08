#pragma once
// The nine marker keys: colour, active flag and a comment of at most ten
// characters each, kept in the settings as "Mrk_Active", "Markers" and
// "Marker Text".

#include <array>
#include <cstdint>
#include <string>

class SettingsStore;

struct MarkerKey {
    std::uint32_t colour = 0; // 0x00BBGGRR
    bool active = true;
    std::string text = " ";
};

class MarkerTable {
public:
    static constexpr int kKeys = 9;
    static constexpr std::size_t kTextMax = 10;

    MarkerTable(); // the default colours, all keys active

    void read(const SettingsStore& store);
    void save(SettingsStore& store) const;

    MarkerKey& key(int k) { return m_keys[std::size_t(k - 1)]; }             // k = 1..9
    const MarkerKey& key(int k) const { return m_keys[std::size_t(k - 1)]; }
    bool active(int k) const { return k >= 1 && k <= kKeys && key(k).active; }

    static std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16); }
    // Separates the stored comments, so a comment cannot hold it.
    static constexpr char kSeparator = '|';
    // A comment cut to its first ten characters (not bytes).
    static std::string cutText(const std::string& text);

private:
    std::array<MarkerKey, kKeys> m_keys;
};
