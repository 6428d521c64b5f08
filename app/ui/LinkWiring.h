#pragma once
// The control-unit link in the GUI: the link object with its adapters (the
// built-in simulator first when asked for), and the commands Connect (F2,
// toolbar), "&Link Options", "DELVA CU Options" and the special parameters.

#include <memory>

class CDELVA_App;
class CMainFrame;
class KV_Ethernet;

class LinkWiring {
public:
    LinkWiring(CDELVA_App& app, bool simulator);
    ~LinkWiring();
    void install(CMainFrame& frame);
    // Connect (reopen for the automatic connect and the link options); on
    // success the repetition rate and command 23 follow. The connected flag.
    bool connectUnit(bool reopen);
    KV_Ethernet& link();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
