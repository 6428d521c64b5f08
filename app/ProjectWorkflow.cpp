/*
 * Turns the paths the file dialogs return into project state: the folder and name kept in the app
 * settings, the project file, the last profile name and the current channel files. Each operation
 * makes the path absolute, enters the folder through enterProject, and builds the project file
 * path from the name it has just stored. Profile and project names come from file names cut at the
 * last underscore. Channel copies are adopted only when both load.
 */
#include "ProjectWorkflow.h"

#include "AppFolders.h"
#include "CDELVA_App.h"
#include "ChannelOrderTable.h"
#include "OperatorUi.h"
#include "ProfileNaming.h"
#include "CSequenceTables.h"
#include "SlicingExport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectFilter = "Project (*.delva);;All Files (*)";
constexpr const char* kSwathFilter = "Project (*.delva);;Profiles (*.rd3);;All Files (*)";

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// symlink_status counts a dangling link as present. An error reports the path as absent instead of
// throwing.
bool pathExists(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

} // namespace

ProjectWorkflow::ProjectWorkflow(CDELVA_App& app) : m_app(app) {}

// ---------------------------------------------------------------- naming

std::string ProjectWorkflow::NextProfileName(const std::string& folder, const std::string& projectName)
{
    return NextFreeProfileName(folder, projectName);
}

std::string ProjectWorkflow::BackupName(const std::string& path)
{
    // %02d pads to two digits only: "a.delva" gives "a.delva_backup_00" first, and numbers from
    // 100 on simply grow wider.
    for (int i = 0; i < 10000; ++i) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_backup_%02d", i);
        const std::string candidate = path + suffix;
        if (!pathExists(candidate))
            return candidate;
    }
    return {};
}

ProjectWorkflow::FileKind ProjectWorkflow::KindOf(const std::string& path)
{
    // "X.RD3" is lowered to ".rd3" and is a Profile. A name without an extension is Other.
    const std::string ext = lower(fs::path(path).extension().string());
    if (ext == ".delva")
        return FileKind::Project;
    if (ext == ".rd3" || ext == ".rad")
        return FileKind::Profile;
    return FileKind::Other;
}

std::string ProjectWorkflow::ProfileNameOfChannelFile(const std::string& path)
{
    // Example: "/d/Site_3_A000.rd3" has title "Site_3_A000" and gives "Site_3". A title without
    // '_' is kept whole.
    std::string title = fs::path(path).stem().string();
    const auto u = title.rfind('_');
    if (u != std::string::npos)
        title.resize(u);
    return title;
}

std::string ProjectWorkflow::ProjectNameOfProfile(const std::string& profileName)
{
    const auto u = profileName.rfind('_');
    // Example: "Site_3" gives "Site".
    return u == std::string::npos ? profileName : profileName.substr(0, u);
}

std::string ProjectWorkflow::FolderWithSeparator(const std::string& folder)
{
    // Only '/' is checked, and an empty folder stays empty.
    if (folder.empty() || folder.back() == '/')
        return folder;
    return folder + '/';
}

std::string ProjectWorkflow::projectName() const { return m_app.settings().defaultFileName; }

// ---------------------------------------------------------------- dialogs

FileDialogSpec ProjectWorkflow::createProjectDialog() const
{
    return {true, "Select or create a directory and give Project Name", kProjectFilter, "delva", projectName(),
            m_app.currentDir().string()};
}

FileDialogSpec ProjectWorkflow::openProjectDialog() const
{
    return {false, "Open Project", kProjectFilter, "delva", projectName(), m_app.currentDir().string()};
}

FileDialogSpec ProjectWorkflow::openSwathDialog() const
{
    return {false, "Open Project", kSwathFilter, "delva", projectName(), m_app.currentDir().string()};
}

// ---------------------------------------------------------------- operations

void ProjectWorkflow::enterProject(const std::string& folder, const std::string& name)
{
    // projectName() reads this setting, so every path built after this call uses the new name.
    m_app.settings().defaultFileName = name;
    m_app.settings().currentDir = FolderWithSeparator(folder);
    AppFolders::enterFolder(folder);
}

void ProjectWorkflow::makeExportFolder() const
{
    std::error_code ec;
    // Errors are swallowed through ec. A folder that already exists is not one.
    fs::create_directories(ExportFolderOf(m_app.currentDir().string(), projectName()), ec);
}

int ProjectWorkflow::CreateProject(const std::string& chosenPath)
{
    const fs::path chosen = fs::absolute(fs::path(chosenPath));
    const std::string folder = chosen.parent_path().string();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return FolderFailed;
    // The old file is moved aside before anything is written over it; when
    // that fails the old project stays as it was.
    if (pathExists(chosen)) {
        const std::string backup = BackupName(chosen.string());
        if (backup.empty())
            return BackupFailed;
        fs::rename(chosen, backup, ec);
        if (ec)
            return BackupFailed;
    }
    enterProject(folder, chosen.stem().string());
    m_lastProfile.clear();
    // The file is named from the chosen stem, so "/p/Road" writes "/p/Road.delva". On a write
    // failure the export folder and created hook are skipped, though settings and folder have
    // already switched.
    if (m_project.NewProject((fs::path(folder) / (projectName() + ".delva")).string()) != 0)
        return WriteFailed;
    makeExportFolder();
    if (m_created)
        m_created();
    return Ok;
}

int ProjectWorkflow::OpenProject(const std::string& chosenPath)
{
    const fs::path chosen = fs::absolute(fs::path(chosenPath));
    const std::string folder = chosen.parent_path().string();
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return FolderFailed;
    enterProject(folder, chosen.stem().string());
    // Only -1 becomes ReadFailed. Other read results still return Ok and stay visible through
    // lastReadResult.
    m_readResult = m_project.ReadProject((fs::path(folder) / (projectName() + ".delva")).string());

    // An empty folder has no last profile.
    m_lastProfile = NewestProfileName(folder, projectName());
    // The export folder is made even after a failed read.
    if (!m_lastProfile.empty())
        AdoptChannelCopies(folder, m_lastProfile);
    makeExportFolder();
    return m_readResult == -1 ? ReadFailed : Ok;
}

int ProjectWorkflow::ResolveSwath(const std::string& chosenPath,
                                  const std::function<std::string(const std::string&)>& selectSwath,
                                  std::string& channelZeroPath)
{
    const fs::path chosen = fs::absolute(fs::path(chosenPath));
    const FileKind kind = KindOf(chosen.string());
    if (kind == FileKind::Other) {
        m_app.ui().message(kExtensionWarning, "Warning", OperatorUi::Icon::Warning);
        return Unsupported;
    }
    std::string profile;
    if (kind == FileKind::Profile) {
        profile = ProfileNameOfChannelFile(chosen.string());
    } else {
        AppFolders::enterFolder(chosen.parent_path());
        // The project's folder is entered so the selection sees its swaths. A null selectSwath
        // counts as a cancel.
        profile = selectSwath ? selectSwath((chosen.parent_path() / chosen.stem()).string()) : std::string();
        if (profile.empty()) {
            AppFolders::enterFolder(m_app.currentDir());
            return Cancelled;
        }
    }
    m_lastProfile = profile;
    // The channel-0 path is the .rd3 one in the chosen file's folder, also for a chosen .rad.
    // Example: profile "Site_3" gives "Site_3_A000.rd3".
    channelZeroPath = (chosen.parent_path() / (profile + "_A000.rd3")).string();
    return Ok;
}

int ProjectWorkflow::PrepareStoredProfile(const std::string& channelZeroPath)
{
    const fs::path p = fs::absolute(fs::path(channelZeroPath));
    const std::string folder = p.parent_path().string();
    const std::string profile = ProfileNameOfChannelFile(p.string());
    // Two cuts at '_' take "Site_3_A000.rd3" to profile "Site_3" and project "Site".
    enterProject(folder, ProjectNameOfProfile(profile));
    m_lastProfile = profile;
    m_readResult = m_project.ReadProject((fs::path(folder) / (projectName() + ".delva")).string());
    AdoptChannelCopies(folder, profile);
    // Returns Ok whatever the read or the adoption gave.
    return Ok;
}

bool ProjectWorkflow::AdoptChannelCopies(const std::string& folder, const std::string& profileName)
{
    const fs::path cfa = fs::path(folder) / (profileName + ".cfa");
    const fs::path cfb = fs::path(folder) / (profileName + ".cfb");
    if (!pathExists(cfa) || !pathExists(cfb))
        return false;
    // Both copies are read before anything current changes.
    CSequenceTables tables;
    // The tables load with the current transmitter spacing. The order is sized from the loaded
    // tables' channel count, so it must be read second.
    tables.setTransmitterSpacing(m_app.sequences().transmitterSpacing());
    if (!tables.LoadTables(cfa))
        return false;
    ChannelOrderTable order;
    order.setChannelCount(tables.totalChannels());
    if (!order.LoadOrder(cfb))
        return false;
    // App state is replaced only after both loads succeed. Then the tables and the order are
    // saved, and the channels are rebuilt from them.
    m_app.sequences() = tables;
    m_app.channelOrder() = order;
    m_app.SaveChannelTables();
    m_app.channelOrder().SaveOrder(m_app.settingsFile(CDELVA_App::kOrderFileName));
    m_app.RebuildChannels();
    return true;
}
