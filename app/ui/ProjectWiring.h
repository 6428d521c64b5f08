#pragma once
// Projects and stored profiles in the GUI: "&Create New Project", "&Open
// Project", "Open Swath" (F7 and the toolbar), the recent-file list, and
// Tools > "&Filter" on the open profile. The rules are ProjectWorkflow's;
// this only shows the dialogs and tells the windows.

#include "ProjectWorkflow.h"

#include "filters.h"

#include <cstdint>
#include <functional>
#include <string>

class CDELVA_App;
class CDELVA_Doc;
class CMainFrame;

class ProjectWiring {
public:
    ProjectWiring(CDELVA_App& app, CDELVA_Doc& doc);
    void install(CMainFrame& frame);

    // The file dialogs; answers the chosen path or "" for Cancel.
    // Default: a QFileDialog.
    void setFileChooser(std::function<std::string(const FileDialogSpec&)> f) { m_chooseFile = std::move(f); }
    // "Select a Swath" for a project (path without extension); "" for Cancel.
    void setSwathChooser(std::function<std::string(const std::string&)> f) { m_chooseSwath = std::move(f); }
    // The radargram loads the profile the document just opened.
    void setProfileShown(std::function<void()> f) { m_profileShown = std::move(f); }
    // The profile shown was closed (another project, a new one): the views empty.
    void setProfileClosed(std::function<void()> f) { m_profileClosed = std::move(f); }
    // Traces the radargram shows (the filter manager's preview); all recent
    // traces when not set.
    void setDisplayedTraces(std::function<int()> f) { m_displayedTraces = std::move(f); }
    // Redraw after the filter list changed.
    void setRedraw(std::function<void()> f) { m_redraw = std::move(f); }
    // The filter manager; default: the library's dialog on the program's list.
    void setFilterEditor(std::function<bool(const std::int16_t*, const MeasureInfo&)> f)
    {
        m_editFilters = std::move(f);
    }
    // Told after a project was created (the tie-in group counter) and after the
    // project changed (map tracks).
    void setProjectCreatedHook(std::function<void()> f) { m_workflow.setProjectCreatedHook(std::move(f)); }
    void setProjectChangedHook(std::function<void()> f) { m_projectChanged = std::move(f); }

    // The commands, callable without the menu.
    void createProject();
    void openProject();
    void openSwath();
    // Opens a stored profile (a channel file) for viewing; true when it opened.
    bool openStoredProfile(const std::string& channelPath);
    void openRecent(const std::string& path);
    void editFilters();

    ProjectWorkflow& workflow() { return m_workflow; }

private:
    std::string choose(const FileDialogSpec& spec);
    void closeProfile();
    void projectChanged();

    CDELVA_App& m_app;
    CDELVA_Doc& m_doc;
    CMainFrame* m_frame = nullptr;
    ProjectWorkflow m_workflow;
    std::function<std::string(const FileDialogSpec&)> m_chooseFile;
    std::function<std::string(const std::string&)> m_chooseSwath;
    std::function<void()> m_profileShown;
    std::function<void()> m_profileClosed;
    std::function<int()> m_displayedTraces;
    std::function<void()> m_redraw;
    std::function<bool(const std::int16_t*, const MeasureInfo&)> m_editFilters;
    std::function<void()> m_projectChanged;
};
