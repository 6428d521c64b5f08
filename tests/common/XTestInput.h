#pragma once
// Real input through the X server (the XTEST extension): clicks and key
// presses travel the same way as a user's, through the server, the window
// system and Qt's platform plugin. Kept apart from Qt: the X headers define
// names that clash with Qt's.

#include <string>

namespace xinput {

// Opens the display of $DISPLAY; false (with the reason) when there is no
// server or it lacks XTEST.
bool open(std::string& why);
void close();
// Left click at screen coordinates.
void click(int x, int y);
// Presses and releases the key of an X keysym name ("1", "F3", "Return").
bool key(const std::string& keysymName);
// Waits until the server has handled every request sent.
void sync();

} // namespace xinput
