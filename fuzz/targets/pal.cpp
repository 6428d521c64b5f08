// .pal palette file: loaded into the palette manager's colour bar over the
// grey default, then saved and loaded again. Every byte the file holds must
// land in its colour except the fourth of each entry (always 0 in a palette);
// the saved file must read back to the same colours.

#include "CColorPalette.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("input.pal", data, size);
    CColorPalette bar;
    const auto grey = bar.Bytes();
    if (!bar.Load(path))
        std::abort();
    const auto got = bar.Bytes();
    const std::size_t n = std::min(size, CColorPalette::kFileBytes);
    for (std::size_t i = 0; i < CColorPalette::kFileBytes; ++i) {
        const unsigned char want = i % 4 == 3 ? 0 : (i < n ? data[i] : grey[i]);
        if (got[i] != want)
            std::abort();
    }
    (void)bar.ToDisplay(1);

    const std::string copy = fuzz::workFolder() + "/copy.pal";
    if (!bar.Save(copy))
        std::abort();
    CColorPalette back;
    if (!back.Load(copy) || back.colours() != bar.colours())
        std::abort();
    return 0;
}
