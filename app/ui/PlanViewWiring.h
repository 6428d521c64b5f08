#pragma once
// The Plan View window in the main program: Tools > "Plan &View", F4 and its
// toolbar button open it over the open project's profiles (or the profile
// open for viewing); while a profile is measured the document's storing pass
// tells it that traces reached the disk, and the mosaic grows. A click on a
// swath opens that profile at that trace in the radargram.

#include <memory>
#include <string>
#include <vector>

class CDELVA_App;
class CDELVA_Doc;
class CMainFrame;
class MapWiring;
class PlanViewWindow;
class ProjectWiring;
class ViewWiring;

class PlanViewWiring {
public:
    PlanViewWiring(CDELVA_App& app, CDELVA_Doc& doc, ProjectWiring& project, ViewWiring& view);
    ~PlanViewWiring();
    void install(CMainFrame& frame);
    // The map window whose tiles lie under the mosaic.
    void connectMap(MapWiring& map) { m_map = &map; }

    // The command: shows the window and slices the survey afresh.
    void open();
    PlanViewWindow* window() const { return m_window; }
    // The stored profiles of the survey: the project's, else the open profile.
    std::vector<std::string> surveyFiles() const;

private:
    void storedPass();
    void updateMapTiles();

    CDELVA_App& m_app;
    CDELVA_Doc& m_doc;
    ProjectWiring& m_project;
    ViewWiring& m_view;
    CMainFrame* m_frame = nullptr;
    MapWiring* m_map = nullptr;
    PlanViewWindow* m_window = nullptr;
    bool m_following = false;
};
