// MeasureInfoLoad: a profile header read through the library's export.

#include "FuzzSupport.h"
#include "filters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("P_A000.rad", data, size);
    MeasureInfo info{};
    MeasureInfoLoad(&info, path.c_str());
    return 0;
}
