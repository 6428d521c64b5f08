/*
 * Connects the project and stored-profile commands to ProjectWorkflow and the document. Each
 * command returns while the document measures, asks a path through choose, lets the workflow act,
 * then closes the shown profile and calls projectChanged. projectChanged saves settings,
 * recomputes the tie-in group and refreshes the frame. Callbacks set by other wiring (profile
 * shown or closed, redraw, filter editor, displayed traces) are called when set and skipped when
 * empty.
 */
#include "ProjectWiring.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "Cswath_select_dlg.h"
#include "FilterPreview.h"
#include "MainCommands.h"
#include "OperatorUi.h"
#include "TieInPoints.h"

#include <QFileDialog>
#include <QStringList>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

ProjectWiring::ProjectWiring(CDELVA_App& app, CDELVA_Doc& doc) : m_app(app), m_doc(doc), m_workflow(app) {}

void ProjectWiring::install(CMainFrame& frame)
{
    m_frame = &frame;
    // A project change while a profile runs would move the folder the stop,
    // the restart and the export work in: the commands wait for the stop.
    const auto notMeasuring = [this] { return !m_app.state().measuring && !m_doc.measuring(); };
    // The enable query tests both the app state and the document.
    frame.setCommandHandler(cmd::CreateProject, [this] { createProject(); }, notMeasuring);
    frame.setCommandHandler(cmd::OpenProject, [this] { openProject(); }, notMeasuring);
    // OpenSwath has no enable query; openSwath itself returns while measuring.
    frame.setCommandHandler(cmd::OpenSwath, [this] { openSwath(); });
    frame.setCommandHandler(cmd::Filter, [this] { editFilters(); });
    frame.setRecentFileHandler([this](const std::string& p) { openRecent(p); });
    frame.setProfileOpenQuery([this] { return m_doc.profiles().isOpen; });
    frame.setProjectName(m_app.settings().defaultFileName);
}

std::string ProjectWiring::choose(const FileDialogSpec& spec)
{
    // An installed chooser replaces the dialog entirely.
    if (m_chooseFile)
        return m_chooseFile(spec);
    QFileDialog dlg(m_frame, QString::fromStdString(spec.title), QString::fromStdString(spec.startFolder));
    dlg.setAcceptMode(spec.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(spec.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Filters are split at ";;": "Projects (*.delva);;All (*)" gives two entries.
    dlg.setNameFilters(QString::fromStdString(spec.filter).split(QStringLiteral(";;")));
    dlg.setDefaultSuffix(QString::fromStdString(spec.defaultSuffix));
    if (!spec.proposedName.empty())
        dlg.selectFile(QString::fromStdString(spec.proposedName));
    // Cancel or an empty selection gives "", which every caller treats as Cancel.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().front().toStdString();
}

void ProjectWiring::closeProfile()
{
    // Nothing is closed during a measurement.
    if (m_doc.measuring())
        return;
    m_doc.profiles().CloseAll(false);
    m_doc.profiles().Clear();
    // Cleared so the frame's profile-open query reports no profile.
    m_doc.profiles().isOpen = false;
    if (m_frame)
        m_frame->setTitleText("");
    // The old project's radargram and traces must not stay on screen.
    if (m_profileClosed)
        m_profileClosed();
    if (m_frame && m_frame->traceView())
        m_frame->traceView()->update();
}

void ProjectWiring::projectChanged()
{
    // The project and its folder are active again after a restart.
    m_app.SaveSettings();
    // Tie-in points continue the numbering of the new folder.
    m_app.state().tieInGroup = tieInGroupFromFolder(m_app.currentDir());
    // During a measurement the document keeps its group, so the running profile is not renumbered.
    if (!m_doc.measuring())
        m_doc.profiles().positions.tieInGroup = m_app.state().tieInGroup;
    if (m_frame) {
        m_frame->setProjectName(m_app.settings().defaultFileName);
        m_frame->refreshChannelTree();
        m_frame->updateCommandStates();
    }
    if (m_projectChanged)
        m_projectChanged();
}

void ProjectWiring::createProject()
{
    if (m_doc.measuring())
        return;
    const std::string path = choose(m_workflow.createProjectDialog());
    if (path.empty())
        return;
    // Closed only after a path was chosen, so Cancel keeps the shown profile.
    closeProfile();
    const int rc = m_workflow.CreateProject(path);
    switch (rc) {
    case ProjectWorkflow::Ok: break;
    case ProjectWorkflow::BackupFailed:
        m_app.ui().message("The existing project file " + path +
                               " could not be renamed to a backup. The new project was not created.",
                           "Error", OperatorUi::Icon::Error);
        return;
    case ProjectWorkflow::FolderFailed:
        m_app.ui().message("The folder of " + path + " cannot be used.", "Error", OperatorUi::Icon::Error);
        return;
    // Any other code reports a write error, but unlike the two above it still runs projectChanged.
    default:
        m_app.ui().message("The project file " + path + " could not be written.", "Error",
                           OperatorUi::Icon::Error);
        break;
    }
    projectChanged();
}

void ProjectWiring::openProject()
{
    if (m_doc.measuring())
        return;
    const std::string path = choose(m_workflow.openProjectDialog());
    if (path.empty())
        return;
    // FolderFailed stops before anything closes; ReadFailed is reported and the command goes on as
    // if opened.
    const int rc = m_workflow.OpenProject(path);
    if (rc == ProjectWorkflow::FolderFailed) {
        m_app.ui().message("The folder of " + path + " cannot be used.", "Error", OperatorUi::Icon::Error);
        return;
    }
    if (rc == ProjectWorkflow::ReadFailed)
        m_app.ui().message("The project file " + path + " could not be read.", "Error", OperatorUi::Icon::Error);
    closeProfile();
    if (m_frame)
        m_frame->setTitleText(m_workflow.lastProfileName());
    projectChanged();
}

void ProjectWiring::openSwath()
{
    if (m_doc.measuring())
        return;
    const std::string path = choose(m_workflow.openSwathDialog());
    if (path.empty())
        return;
    // Either chooser answers "" for Cancel; the dialog also answers "" when no swath was selected.
    auto select = m_chooseSwath ? m_chooseSwath : [this](const std::string& base) -> std::string {
        Cswath_select_dlg dlg(base, m_frame);
        if (dlg.exec() != QDialog::Accepted || !dlg.selectedSwath())
            return {};
        return *dlg.selectedSwath();
    };
    std::string channelZero;
    // Any result but Ok, Cancel included, ends the command without a message.
    if (m_workflow.ResolveSwath(path, select, channelZero) != ProjectWorkflow::Ok)
        return;
    openStoredProfile(channelZero);
}

bool ProjectWiring::openStoredProfile(const std::string& channelPath)
{
    if (m_doc.measuring())
        return false;
    // Whatever channel was named, the profile opens at its first channel.
    const fs::path chosen = fs::absolute(fs::path(channelPath));
    const std::string profile = ProjectWorkflow::ProfileNameOfChannelFile(chosen.string());
    const std::string channelZero = (chosen.parent_path() / (profile + "_A000.rd3")).string();
    m_workflow.PrepareStoredProfile(channelZero);
    // Runs before the open, so settings are saved and the frame refreshed even if the open fails.
    projectChanged();
    // A nonzero result is a failure: command states are refreshed, but no recent entry is added
    // and the radargram is not told.
    if (m_doc.OpenStoredProfile(channelZero) != 0) {
        if (m_frame)
            m_frame->updateCommandStates();
        return false;
    }
    if (m_frame)
        m_frame->addRecentFile(channelZero);
    if (m_profileShown)
        m_profileShown();
    if (m_frame)
        m_frame->updateCommandStates();
    return true;
}

void ProjectWiring::openRecent(const std::string& path)
{
    if (m_doc.measuring())
        return;
    // A project or profile that fails to open, or a file of another kind, falls through to the
    // existence check.
    if (ProjectWorkflow::KindOf(path) == ProjectWorkflow::FileKind::Project) {
        if (m_workflow.OpenProject(path) == ProjectWorkflow::Ok) {
            closeProfile();
            if (m_frame)
                m_frame->setTitleText(m_workflow.lastProfileName());
            projectChanged();
            return;
        }
    } else if (ProjectWorkflow::KindOf(path) == ProjectWorkflow::FileKind::Profile && openStoredProfile(path)) {
        return;
    }
    // A file that is gone leaves the list.
    std::error_code ec;
    // Only a missing file is removed; an existing file that failed to open stays listed.
    if (m_frame && !fs::exists(path, ec))
        m_frame->removeRecentFile(path);
}

void ProjectWiring::editFilters()
{
    if (m_doc.measuring() || !m_doc.profiles().isOpen || m_doc.profiles().profiles.empty())
        return;
    MeasureInfo info{};
    // -1 when no radargram hook is set.
    const int shown = m_displayedTraces ? m_displayedTraces() : -1;
    if (!m_displayedTraces) {
        // No radargram to ask: preview the first traces of the shown channel.
        CProfileSet& set = m_doc.profiles();
        // The channel is clamped into range: displayed channel 5 with 3 profiles gives 2; the
        // check above guarantees at least one profile.
        const int ch = std::clamp(set.displayedChannel, 0, int(set.profiles.size()) - 1);
        CProfile& p = *set.profiles[std::size_t(ch)];
        // Up to the first 1000 stored traces are loaded, only when none are loaded yet.
        if (p.recentTraces.empty())
            p.LoadWindow(0, std::min(p.tracesStored, 1000));
    }
    const std::vector<std::int16_t> block = FilterPreviewBlock(m_doc.profiles(), shown, info);
    // Nothing drawn, nothing to preview: the command does nothing.
    if (block.empty())
        return;
    // The editor answers true when the list changed; only then is the view redrawn and the list
    // saved.
    const bool ok = m_editFilters ? m_editFilters(block.data(), info)
                                  : m_app.filterList().Edit(static_cast<QWidget*>(m_frame), block.data(), info);
    if (!ok)
        return;
    if (m_redraw)
        m_redraw();
    m_app.SaveFilterList();
}
