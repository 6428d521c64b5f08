/*
 * Sends synthetic pointer and key input over one X display connection kept in g_display. open
 * connects once, and it keeps the connection only when the server has XTEST. Until then every
 * input call does nothing, and key returns false. Each pointer call moves to the target before any
 * button event and ends with XSync, so the server has handled the events before the test goes on.
 */
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace xinput {
namespace {
Display* g_display = nullptr;
}

bool open(std::string& why)
{
    // A second open reuses the connection that is already there.
    if (g_display)
        return true;
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        why = "no X server (DISPLAY is not set or the server does not answer)";
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(g_display, &event, &error, &major, &minor)) {
        why = "the X server lacks the XTEST extension";
        // The connection is closed and cleared so that a later open starts over.
        XCloseDisplay(g_display);
        g_display = nullptr;
        return false;
    }
    return true;
}

void close()
{
    if (g_display)
        XCloseDisplay(g_display);
    g_display = nullptr;
}

void click(int x, int y, int button)
{
    if (!g_display)
        return;
    // Screen −1 means the pointer's current screen.
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(g_display, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(g_display, unsigned(button), False, CurrentTime);
    XSync(g_display, False);
}

void moveTo(int x, int y)
{
    if (!g_display)
        return;
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    XSync(g_display, False);
}

void press(int x, int y, int button)
{
    if (!g_display)
        return;
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(g_display, unsigned(button), True, CurrentTime);
    XSync(g_display, False);
}

void release(int x, int y, int button)
{
    if (!g_display)
        return;
    XTestFakeMotionEvent(g_display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(g_display, unsigned(button), False, CurrentTime);
    XSync(g_display, False);
}

bool key(const std::string& keysymName)
{
    if (!g_display)
        return false;
    const KeySym sym = XStringToKeysym(keysymName.c_str());
    // An unknown name gives NoSymbol, and a symbol with no key in the current keyboard map gives
    // code 0; both return false without sending anything.
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(g_display, sym);
    if (code == 0)
        return false;
    XTestFakeKeyEvent(g_display, code, True, CurrentTime);
    XTestFakeKeyEvent(g_display, code, False, CurrentTime);
    XSync(g_display, False);
    return true;
}

void sync()
{
    if (g_display)
        XSync(g_display, False);
}

} // namespace xinput
