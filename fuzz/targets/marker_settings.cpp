// Marker keys from the settings: the program's INI file read through the
// settings store into the marker table, saved and read back.

#include "FuzzSupport.h"
#include "MarkerTable.h"
#include "MemorySettingsStore.h"
#include "QtSettingsStore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::writeFile("DELVA-Soft.conf", data, size);
    MarkerTable table;
    {
        QtSettingsStore store(path);
        table.read(store);
    }
    for (int k = 1; k <= MarkerTable::kKeys; ++k) {
        if (table.key(k).text.empty())
            std::abort(); // an empty comment is shown as a blank, never as nothing
        (void)MarkerTable::cutText(table.key(k).text);
    }
    MemorySettingsStore memory;
    table.save(memory);
    MarkerTable back;
    back.read(memory);
    for (int k = 1; k <= MarkerTable::kKeys; ++k) {
        const MarkerKey& a = table.key(k);
        const MarkerKey& b = back.key(k);
        if (a.colour != b.colour || a.active != b.active)
            std::abort(); // saved keys must read back the same
    }
    return 0;
}
