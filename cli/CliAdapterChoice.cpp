/*
 * Picks the session's adapter in a fixed order: the simulator first, then the stored choice when
 * no interface is named, else the named interface, with a message on standard error on failure.
 */
#include "CliAdapterChoice.h"

#include "UnitLink.h"

#include <cstdio>

bool chooseCliAdapter(UnitLink& unit, bool simulator, const std::string& iface, const char* command)
{
    if (simulator) {
        unit.useSimulator(false);
        return true;
    }
    if (iface.empty()) {
        unit.useStoredChoice(false);
        return true;
    }
    if (!unit.useInterface(iface)) {
        std::fprintf(stderr, "%s: no Ethernet interface named '%s'\n", command, iface.c_str());
        return false;
    }
    return true;
}
