#pragma once
// The palette manager's colour bar without its window: 64 cells in the
// colour-reference layout 0x00BBGGRR (red in bits 0-7, as .pal files store
// them), the selected cell, interpolation nodes, the amplitude labels, and the
// .pal file: 256 bytes, per colour red, green, blue, 0.

#include "DisplayPalette.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class CColorPalette {
public:
    static constexpr int kCells = 64;
    static constexpr std::size_t kFileBytes = 256;

    CColorPalette();

    // Takes the display colours (0x00RRGGBB) and the gain (label range 32768 / gain).
    void SetFrom(const DisplayPalette& p);
    // The colours back in 0x00RRGGBB with `gain`.
    DisplayPalette ToDisplay(std::int16_t gain) const;

    // Cell height from the control height (integer, at least 1).
    void SetControlHeight(int height);
    int cellHeight() const { return m_cellHeight; }
    int range() const { return m_range; }
    // Cell under y (control coordinates): y / h − 1, −1 when outside the cells.
    int CellAt(int y) const;
    // Left click: select the cell under y. Right click: select and toggle its node.
    void LeftClick(int y);
    void RightClick(int y);
    int selected() const { return m_selected; }
    void Select(int cell);

    // Toggles the node of the selected cell (nothing without a selection).
    void AddNode();
    void ToggleNode(int cell);
    bool node(int cell) const;
    bool anyNode() const;
    // Linear ramps between consecutive nodes, channel by channel with an
    // integer step truncated toward zero; then every node flag is clear.
    // Nothing when no node is set.
    void Interpolate();
    // Grey default; node flags stay.
    void SetDefault();

    std::uint32_t colour(int cell) const { return m_colours[std::size_t(cell)]; }
    void SetColour(int cell, std::uint32_t bgr);
    const std::array<std::uint32_t, kCells>& colours() const { return m_colours; }

    // Label at the upper edge of cell i (i = 0, 4, ..., 60) or below the
    // last (i = 64), following the radargram's colour rule at the gain given
    // to SetFrom: the lowest sample painted with cell i ("%+d", "0" for zero;
    // below the last cell the highest sample painted with it). Empty for a
    // cell no 16-bit sample reaches at that gain.
    std::string Label(int i) const;
    // The sample behind Label(i); nothing when the label is empty.
    std::optional<int> LabelValue(int i) const;
    int gain() const { return m_gain; }

    // Reads up to 256 bytes over the colours (a short file replaces only what
    // it holds). False, with nothing changed, when the file cannot be opened.
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;
    // The same from and to memory (tests, fuzzing).
    void LoadBytes(const unsigned char* data, std::size_t size);
    std::array<unsigned char, kFileBytes> Bytes() const;

    static std::uint32_t RgbToBgr(std::uint32_t rgb);
    static std::uint32_t BgrToRgb(std::uint32_t bgr) { return RgbToBgr(bgr); }

private:
    std::array<std::uint32_t, kCells> m_colours{};
    std::array<bool, kCells> m_nodes{};
    int m_selected = -1;
    int m_cellHeight = 1;
    int m_range = 32768;
    int m_gain = 1;
};
