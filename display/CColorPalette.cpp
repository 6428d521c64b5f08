/*
 * Holds 64 colours in 0x00BBGGRR order with node flags, a selected cell and the gain used for
 * labels. SetFrom and ToDisplay convert to and from the display's 0x00RRGGBB. Clicks map y to a
 * cell through the height SetControlHeight derives. Interpolate fills ramps between node cells.
 * LoadBytes and Bytes give the 256-byte file form that Load and Save read and write.
 */
#include "CColorPalette.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

CColorPalette::CColorPalette()
{
    SetDefault();
}

std::uint32_t CColorPalette::RgbToBgr(std::uint32_t c)
{
    // Swaps bytes 0 and 2, keeps byte 1 and drops byte 3, e.g. 0x00112233 becomes 0x00332211;
    // doing it twice restores the colour, so BgrToRgb is the same function.
    return ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff);
}

void CColorPalette::SetFrom(const DisplayPalette& p)
{
    for (int i = 0; i < kCells; ++i)
        m_colours[std::size_t(i)] = RgbToBgr(p.colours[std::size_t(i)] & 0x00ffffff);
    // A gain of at least 1 keeps the division defined; gain 8 gives range 4096.
    m_gain = std::max<int>(1, p.gain);
    m_range = 32768 / m_gain;
}

DisplayPalette CColorPalette::ToDisplay(std::int16_t gain) const
{
    DisplayPalette p;
    for (int i = 0; i < kCells; ++i)
        p.colours[std::size_t(i)] = BgrToRgb(m_colours[std::size_t(i)]);
    p.gain = gain;
    return p;
}

void CColorPalette::SetControlHeight(int height)
{
    m_cellHeight = std::max(1, height / kCells);
}

int CColorPalette::CellAt(int y) const
{
    // One cell height of rows comes before the cells: height 640 gives cell height 10, so y 0..9
    // is −1, y 10..19 cell 0, y 640 cell 63, and y 650 would be 64 and gives −1.
    const int c = y / m_cellHeight - 1;
    return (y < 0 || c < 0 || c >= kCells) ? -1 : c;
}

void CColorPalette::LeftClick(int y)
{
    m_selected = CellAt(y);
}

void CColorPalette::RightClick(int y)
{
    m_selected = CellAt(y);
    if (m_selected >= 0)
        ToggleNode(m_selected);
}

void CColorPalette::Select(int cell)
{
    m_selected = (cell >= 0 && cell < kCells) ? cell : -1;
}

void CColorPalette::AddNode()
{
    if (m_selected >= 0)
        ToggleNode(m_selected);
}

void CColorPalette::ToggleNode(int cell)
{
    if (cell >= 0 && cell < kCells)
        m_nodes[std::size_t(cell)] = !m_nodes[std::size_t(cell)];
}

bool CColorPalette::node(int cell) const
{
    return cell >= 0 && cell < kCells && m_nodes[std::size_t(cell)];
}

bool CColorPalette::anyNode() const
{
    return std::find(m_nodes.begin(), m_nodes.end(), true) != m_nodes.end();
}

void CColorPalette::Interpolate()
{
    if (!anyNode())
        return;
    // j is the previous node; each new node closes a ramp from it. Nodes 0 and 4 with red 0 and
    // 100 give step 25 and cells 1..3 get 25, 50, 75; red 0 to 10 gives step 2, so 2, 4, 6.
    // Adjacent nodes leave nothing to fill.
    int j = -1;
    for (int i = 0; i < kCells; ++i) {
        if (!m_nodes[std::size_t(i)])
            continue;
        if (j >= 0 && i - j >= 2) {
            const std::uint32_t a = m_colours[std::size_t(j)], b = m_colours[std::size_t(i)];
            std::uint32_t out[kCells] = {};
            for (int shift : {0, 8, 16}) {
                const int va = int((a >> shift) & 0xff), vb = int((b >> shift) & 0xff);
                const int step = (vb - va) / (i - j);
                for (int k = 1; k < i - j; ++k)
                    out[k] |= std::uint32_t(va + k * step) << shift;
            }
            for (int k = 1; k < i - j; ++k)
                m_colours[std::size_t(j + k)] = out[k];
        }
        // Every node passed is cleared, the first included, so no flag stays set after the loop.
        m_nodes[std::size_t(i)] = false;
        j = i;
    }
}

void CColorPalette::SetDefault()
{
    // Cell k gets level 4k in each channel: cell 0 is black, cell 63 is 0x00FCFCFC.
    for (int k = 0; k < kCells; ++k)
        m_colours[std::size_t(k)] = std::uint32_t(k) * 0x040404u;
}

void CColorPalette::SetColour(int cell, std::uint32_t bgr)
{
    if (cell >= 0 && cell < kCells)
        m_colours[std::size_t(cell)] = bgr & 0x00ffffff;
}

std::optional<int> CColorPalette::LabelValue(int i) const
{
    constexpr int lo = -32768, hi = 32767;
    const int g = m_gain;
    int v = 0;
    // Worked numbers at gain 64: i 40 gives k 8 and v (16384 + 63) / 64 = 256; i 30 gives k −2, a
    // 6144, and v −96 + 1 = −95, since −95 × 64 / 2048 truncates to −2 while −96 gives −3.
    if (i <= 0) {
        v = lo;
    } else if (i >= kCells) {
        if (ColourIndex(std::int16_t(hi), g) != kCells - 1)
            return std::nullopt;
        return hi;
    } else {
        // Index k + 32 takes the samples whose v × g / 2048, truncated toward
        // zero, is k: from ceil(k × 2048 / g) above zero, and from
        // floor((k − 1) × 2048 / g) + 1 at and below it.
        const int k = i - 32;
        if (k > 0) {
            v = (k * 2048 + g - 1) / g;
        } else {
            const int a = (1 - k) * 2048; // −(k − 1) × 2048 > 0
            v = -((a + g - 1) / g) + 1;
        }
        v = std::max(v, lo);
    }
    // Gives nothing when v leaves the 16-bit range, e.g. gain 1 and k 20 gives 40960, or when
    // ColourIndex at this gain does not put v in cell i (the last cell for i 64).
    if (v > hi || ColourIndex(std::int16_t(v), g) != std::min(i, kCells - 1))
        return std::nullopt;
    return v;
}

std::string CColorPalette::Label(int i) const
{
    const std::optional<int> v = LabelValue(i);
    if (!v)
        return {};
    // Zero has no sign; others read like "+256" or "-95".
    if (*v == 0)
        return "0";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%+d", *v);
    return buf;
}

void CColorPalette::LoadBytes(const unsigned char* data, std::size_t size)
{
    // Starting from the current bytes makes a short input replace only what it covers: 10 bytes
    // replace colours 0 and 1 and the red and green of colour 2.
    auto bytes = Bytes();
    std::copy_n(data, std::min(size, kFileBytes), bytes.begin());
    for (int i = 0; i < kCells; ++i) {
        const unsigned char* e = &bytes[std::size_t(i) * 4];
        // The fourth byte of an entry is always 0 in a palette: a file that
        // sets it gets it ignored rather than carried into the pixels.
        m_colours[std::size_t(i)] = std::uint32_t(e[0]) | (std::uint32_t(e[1]) << 8) | (std::uint32_t(e[2]) << 16);
    }
}

std::array<unsigned char, CColorPalette::kFileBytes> CColorPalette::Bytes() const
{
    std::array<unsigned char, kFileBytes> out{};
    for (int i = 0; i < kCells; ++i) {
        const std::uint32_t c = m_colours[std::size_t(i)];
        // Each entry is written red, green, blue, then byte 3, which is 0 because every path that
        // sets a colour clears it.
        for (int b = 0; b < 4; ++b)
            out[std::size_t(i) * 4 + std::size_t(b)] = static_cast<unsigned char>((c >> (8 * b)) & 0xff);
    }
    return out;
}

bool CColorPalette::Load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    unsigned char buf[kFileBytes];
    f.read(reinterpret_cast<char*>(buf), kFileBytes);
    // A failed read after opening still returns true and applies the gcount bytes it got, possibly
    // none.
    LoadBytes(buf, static_cast<std::size_t>(f.gcount()));
    return true;
}

bool CColorPalette::Save(const std::string& path) const
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    const auto b = Bytes();
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    f.flush();
    // True only when the open, write and flush all succeeded.
    return bool(f);
}
