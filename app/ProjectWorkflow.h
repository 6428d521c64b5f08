#pragma once
// Projects and stored profiles: creating and opening a project, choosing a
// swath, the next free profile name, the backups of a replaced project file and
// the channel-file copies that travel with a profile. No windows here: the
// file dialogs are described by FileDialogSpec and answered by the caller.

#include "ProjectFile.h"

#include <functional>
#include <string>

class CDELVA_App;

// What a file dialog asks; the GUI turns it into a QFileDialog.
struct FileDialogSpec {
    bool save = false;           // save dialog (asks before overwriting) or open (path must exist)
    std::string title;
    std::string filter;          // "Project (*.delva);;All Files (*)" style
    std::string defaultSuffix;   // without the dot
    std::string proposedName;
    std::string startFolder;
};

class ProjectWorkflow {
public:
    // Results of the project operations.
    enum Result {
        Ok = 0,
        Cancelled = 1,
        BackupFailed = -1,   // the existing project file could not be moved aside
        WriteFailed = -2,    // the project file could not be written
        FolderFailed = -3,   // the chosen folder cannot be entered
        ReadFailed = -4,     // the project file could not be read
        Unsupported = -5,    // not a .delva, .rd3 or .rad file
    };

    static constexpr const char* kExtensionWarning = "Only files with extensions .delva, .rd3 or .rad can be opened!";

    explicit ProjectWorkflow(CDELVA_App& app);

    // ---- naming rules (pure)
    // The next free profile name in `folder` for a project name ("Profile_"
    // when empty): the largest number after base + "_" among the .rd3 files + 1.
    static std::string NextProfileName(const std::string& folder, const std::string& projectName);
    // The first path + "_backup_NN" (NN from 00) that does not exist; empty
    // when every name up to 9999 is taken.
    static std::string BackupName(const std::string& path);
    // "delva", "rd3" or "rad", compared without regard to case.
    enum class FileKind { Project, Profile, Other };
    static FileKind KindOf(const std::string& path);
    // The profile of a channel file: its title cut before the last "_".
    static std::string ProfileNameOfChannelFile(const std::string& path);
    // The project of a profile: the profile name cut before its last "_".
    static std::string ProjectNameOfProfile(const std::string& profileName);
    // A folder path ending with a separator.
    static std::string FolderWithSeparator(const std::string& folder);

    // ---- dialogs the commands show
    FileDialogSpec createProjectDialog() const;
    FileDialogSpec openProjectDialog() const;
    FileDialogSpec openSwathDialog() const;

    // ---- operations (each after its dialog)
    // Moves an existing file aside, makes the chosen folder the project
    // folder, writes the new project file and creates the export folder.
    int CreateProject(const std::string& chosenPath);
    // Makes the project current, reads its file, names the last profile and
    // takes over that profile's channel files when both copies exist.
    int OpenProject(const std::string& chosenPath);
    // The channel-0 file of the swath to open for a chosen .rd3/.rad file.
    // A .delva file asks `selectSwath` (given the project path without
    // extension) for a swath; an empty answer is a cancel and restores the
    // working directory. Sets the last profile name on success.
    int ResolveSwath(const std::string& chosenPath, const std::function<std::string(const std::string&)>& selectSwath,
                     std::string& channelZeroPath);
    // Before a stored profile (its channel-0 .rd3) is opened for viewing: the
    // project folder and name follow it, its project file is read and its
    // channel copies become the current channel files when both exist.
    int PrepareStoredProfile(const std::string& channelZeroPath);

    // When both PROFILE.cfa and PROFILE.cfb exist in `folder`, loads them and
    // saves them as the current channel files. False (nothing changed) otherwise.
    bool AdoptChannelCopies(const std::string& folder, const std::string& profileName);

    // ---- state
    std::string projectName() const;
    std::string lastProfileName() const { return m_lastProfile; }
    void setLastProfileName(const std::string& n) { m_lastProfile = n; }
    ProjectFile& project() { return m_project; }
    // Result of the last project-file read (0, -1, -2).
    int lastReadResult() const { return m_readResult; }

    // Called after a new project was set up (the tie-in group counter).
    void setProjectCreatedHook(std::function<void()> f) { m_created = std::move(f); }

private:
    void enterProject(const std::string& folder, const std::string& name);
    void makeExportFolder() const;

    CDELVA_App& m_app;
    ProjectFile m_project;
    std::string m_lastProfile;
    int m_readResult = 0;
    std::function<void()> m_created;
};
