// "gps_local.csc", the local centre file, as the program reads it at start.

#include "FuzzSupport.h"
#include "LocalCentreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("gps_local.csc", data, size);
    LocalCentre c{1, 2, 3};
    localcentre::Read(path, c);
    (void)localcentre::Format(c);
    return 0;
}
