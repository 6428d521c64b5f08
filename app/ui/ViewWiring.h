#pragma once
// The radargram in the main window: the view itself (top right), the display
// palette and gain (F11, F12, "Palette"), "&Data View Options", the status
// panes of the mouse read-out, the channel tree's show-channel, and the
// document's redraw requests and new traces.

#include <memory>

class CDELVA_App;
class CDELVA_View;
class CMainFrame;
class LinkWiring;
struct DisplayPalette;

class ViewWiring {
public:
    ViewWiring(CDELVA_App& app, LinkWiring& link);
    ~ViewWiring();
    // After LinkWiring::install: the document's view calls reach the radargram too.
    void install(CMainFrame& frame);
    // A stored profile was opened into the document: show it from its files.
    void profileOpened();
    void profileClosed();
    // Traces the radargram shows (the filter manager's preview).
    int displayedTraces() const;
    // The document's redraw request (1 after the filter list changed).
    void redraw(int type);

    CDELVA_View* view() const;
    DisplayPalette& palette();

    // The commands, callable without the menu.
    void openPalette();
    void openDataViewOptions();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
