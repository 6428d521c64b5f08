/*
 * Builds one adapter row: the name, a description only when it is a real one, and the hardware
 * address unless all six bytes are zero, e.g. "eth0  (X)  02:4b:..".
 */
#include "AdapterProvider.h"

#include <algorithm>

std::string adapterRowText(const AdapterInfo& a)
{
    std::string row = a.name;
    const bool described = !a.description.empty() && a.description != kNoDescription;
    if (row.empty())
        row = described ? a.description : kNoDescription;
    else if (described)
        row += "  (" + a.description + ")";
    if (std::any_of(a.address.begin(), a.address.end(), [](std::uint8_t b) { return b != 0; }))
        row += "  " + kv::macToString(a.address);
    return row;
}
