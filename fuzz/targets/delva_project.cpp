// .delva project file: read, list the swaths, add one and remove it again, as
// the swath dialog and a new profile do.

#include "FuzzSupport.h"
#include "ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("Site.delva", data, size);
    ProjectFile pf;
    if (pf.ReadProject(path) == 0) {
        (void)pf.swathNames();
        pf.AddSwath(fuzz::workFolder() + "/Site_017");
        pf.RemoveLastSwath();
        (void)pf.swathNames();
    }
    (void)ProjectFile::projectNameOf(std::string(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64)));
    return 0;
}
