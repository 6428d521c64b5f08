#pragma once
// The adapter a command's session opens: the built-in simulator, a named
// interface, or the adapter the settings remember (never written back).

#include <string>

class UnitLink;

// False (with a message on standard error naming `command`) when `iface` is
// not there.
bool chooseCliAdapter(UnitLink& unit, bool simulator, const std::string& iface, const char* command);
