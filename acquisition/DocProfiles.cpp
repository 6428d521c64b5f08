// The profile's files outside the storing pass: the headers, the mark of the
// profile being measured, and opening (and repairing) a stored profile.

#include "CDELVA_Doc.h"

#include "AppSettings.h"
#include "MeasurementUi.h"
#include "MeasurementView.h"
#include "OperatorUi.h"
#include "SessionContext.h"
#include "SettingsStore.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Two paths name the same file when the filesystem finds them equivalent, or else when their
// absolute forms compare equal; the error code keeps a missing file from throwing.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec) || fs::absolute(a, ec) == fs::absolute(b, ec);
}
} // namespace

// Every profile's header is attempted even after one fails. The names of the failed files are
// joined with ", ", for example "x.rd3, y.rd3". An empty result means all succeeded; otherwise it
// is a finished sentence for an alert.
std::string CDELVA_Doc::writeHeaders()
{
    std::string failed;
    for (auto& p : m_profiles.profiles)
        if (p->WriteHeader(HeaderPerChannel) != 0)
            failed += (failed.empty() ? "" : ", ") + fs::path(p->radPath).filename().string();
    return failed.empty() ? failed : "The header could not be written: " + failed + ".";
}

int CDELVA_Doc::OpenStoredProfile(const std::string& path)
{
    // Refused with -1 while measuring or while a start is under way, before anything is closed.
    if (measuring() || m_starting)
        return -1;
    m_profiles.CloseAll(false);
    // On failure, 5 is returned with no profile name and the view refreshed.
    if (m_profiles.OpenExisting(path, nullptr) != 0) {
        m_profileName.clear();
        m_ui.errorBox("Open Files Error", "Error");
        m_view->refresh();
        return 5;
    }
    offerRepair(path);
    m_profiles.ReadMarkerFile();
    m_profileName = m_profiles.profileName;
    // The trigger source of the opened profile's first channel becomes the session's.
    m_context.setTriggerSource(m_profiles.profiles.front()->triggerMode);
    m_view->setTitle(path);
    m_view->redraw(1);
    m_view->refresh();
    return 0;
}

void CDELVA_Doc::rememberMeasuring(const std::string& channelZero)
{
    // Kept on disk at once: only a crash leaves it set.
    m_context.store().setString(AppSettings::kSection, kMeasuringKey, channelZero);
    m_context.store().flush();
}

// Empty when the files agree with their headers. Otherwise only the first disagreement is
// described, and a negative header count means the header has none. For example, 120 in the header
// and 118 whole traces gives "The header says 120 traces, the files hold 118 whole traces. Repair
// the header?"
std::string CDELVA_Doc::RepairQuestion(const CProfileSet& set)
{
    const auto dis = set.Disagreements();
    if (dis.empty())
        return {};
    const CProfile::TraceCountCheck& c = dis.front().check;
    std::string text = c.headerTraces >= 0 ? "The header says " + std::to_string(c.headerTraces) + " traces"
                                           : std::string("The header has no trace count");
    text += ", the files hold " + std::to_string(c.wholeTraces) + " whole traces. Repair the header?";
    // The open warning is added only when more than one channel disagrees or the files end in a
    // partial trace.
    if (dis.size() > 1 || c.partialBytes > 0)
        text += "\n\n" + set.openWarning;
    return text;
}

void CDELVA_Doc::offerRepair(const std::string& path)
{
    const std::string crashed = m_context.store().getString(AppSettings::kSection, kMeasuringKey, "");
    // The measuring mark left by a crash is cleared as soon as it matches this path, before the
    // question, so it is consumed whether or not a repair follows.
    const bool ours = !crashed.empty() && sameFile(crashed, path);
    if (ours)
        rememberMeasuring({});
    const std::string question = RepairQuestion(m_profiles);
    if (question.empty())
        return;
    bool repair = false;
    if (ours) {
        // The program's own profile, cut short by a crash: its files are put
        // right, and the operator is told so.
        m_context.ui().message("This profile was being measured when the program ended unexpectedly.\n" +
                               m_profiles.openWarning + "\nThe header is repaired to the whole traces on disk.",
                           "Warning", OperatorUi::Icon::Warning);
        repair = true;
    } else {
        repair = m_context.ui().ask(question, "Repair Profile");
    }
    if (!repair)
        return;
    std::string report;
    if (!m_profiles.RepairFiles(report))
        m_ui.errorBox("The profile could not be repaired:\n" + report, "Error");
}
