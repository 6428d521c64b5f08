/*
 * Loads and stores the nine marker keys in the "settings" section. Colours are kept as four
 * little-endian bytes per key in one binary value, the active flags as a bit mask, and the
 * comments as one bar-terminated string. Reading keeps the defaults for whatever the store lacks.
 */
#include "MarkerTable.h"

#include "SettingsStore.h"

#include <algorithm>
#include <vector>

namespace {
constexpr const char* kSection = "settings";
constexpr int kDefaultRgb[9][3] = {{255, 0, 0},    {0, 255, 0},   {0, 0, 255},   {159, 159, 159}, {200, 100, 50},
                                   {50, 100, 200}, {50, 200, 100}, {200, 50, 100}, {100, 50, 200}};
} // namespace

MarkerTable::MarkerTable()
{
    for (int k = 0; k < kKeys; ++k)
        m_keys[std::size_t(k)].colour = rgb(kDefaultRgb[k][0], kDefaultRgb[k][1], kDefaultRgb[k][2]);
}

std::string MarkerTable::cutText(const std::string& text)
{
    std::size_t chars = 0, i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // UTF-8 lead bytes give each sequence's length, and a stray continuation or invalid byte
        // counts as one character. E.g. "ÄÖÜabcdefghij" keeps "ÄÖÜabcdefg", which is 13 bytes.
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (chars == kTextMax)
            break;
        i += len;
        ++chars;
    }
    // min guards a multibyte sequence cut short at the end, where i can pass the size.
    return text.substr(0, std::min(i, text.size()));
}

void MarkerTable::read(const SettingsStore& store)
{
    // The default 65535 leaves every key active; only bits 0..8 are used.
    const int active = store.getInt(kSection, "Mrk_Active", 65535);
    for (int k = 0; k < kKeys; ++k)
        m_keys[std::size_t(k)].active = (active >> k) & 1;

    // A shorter value replaces only as many bytes as it has.
    if (auto bytes = store.getBinary(kSection, "Markers")) {
        // E.g. six stored bytes set key 1's whole colour and the low two bytes (red, green) of key
        // 2.
        const std::size_t n = std::min<std::size_t>(bytes->size(), 4 * kKeys);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t& c = m_keys[i / 4].colour;
            const int shift = int(i % 4) * 8;
            c = (c & ~(0xFFu << shift)) | (std::uint32_t((*bytes)[i]) << shift);
        }
    }

    const std::string texts = store.getString(kSection, "Marker Text", "");
    std::size_t from = 0;
    for (int k = 0; k < kKeys; ++k) {
        std::string t;
        // Missing or empty comments become a single space.
        if (from < texts.size()) {
            const std::size_t bar = texts.find('|', from);
            t = texts.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            from = bar == std::string::npos ? texts.size() : bar + 1;
        }
        m_keys[std::size_t(k)].text = t.empty() ? " " : cutText(t);
    }
}

void MarkerTable::save(SettingsStore& store) const
{
    int active = 0;
    std::vector<std::uint8_t> colours;
    std::string texts;
    for (int k = 0; k < kKeys; ++k) {
        const MarkerKey& m = m_keys[std::size_t(k)];
        if (m.active)
            active |= 1 << k;
        for (int b = 0; b < 4; ++b)
            colours.push_back(std::uint8_t(m.colour >> (8 * b)));
        // The bar ends each stored comment; one inside a comment would move
        // every later key's text (the dialog does not take it).
        std::string t = m.text;
        std::replace(t.begin(), t.end(), '|', '/');
        texts += t + "|";
    }
    // Keys 10..16 of the stored mask stay set as the default has them.
    store.setInt(kSection, "Mrk_Active", active | (65535 & ~0x1FF));
    store.setBinary(kSection, "Markers", colours);
    store.setString(kSection, "Marker Text", texts);
}
