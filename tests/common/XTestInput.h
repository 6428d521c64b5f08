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
// Click at screen coordinates (button 1 left, 3 right).
void click(int x, int y, int button = 1);
// The pointer to screen coordinates, and a button held down or let go there:
// a drag is press, moves, release.
void moveTo(int x, int y);
void press(int x, int y, int button = 1);
void release(int x, int y, int button = 1);
// Presses and releases the key of an X keysym name ("1", "F3", "Return").
bool key(const std::string& keysymName);
// Waits until the server has handled every request sent.
void sync();

} // namespace xinput
