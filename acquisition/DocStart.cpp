// The start and remote start: the profile name, positioning ready, the
// channel files created, the unit set up and the acquisition thread started.
// A start refused on the way leaves nothing behind.

#include "CDELVA_Doc.h"

#include "AppSettings.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "ChannelSlots.h"
#include "DocText.h"
#include "KV_Ethernet.h"
#include "MeasurementUi.h"
#include "MeasurementView.h"
#include "ParameterFile.h"
#include "PositionCapture.h"
#include "SessionContext.h"
#include "ThreadMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {
// Filled by UncalibratedWheelText with the wheel's name, calibration and direction.
constexpr const char* kUncalibratedWheelText =
    "Impossible to start measurement: the wheel \"%s\" is not calibrated (calibration %g counts per metre, "
    "direction %d), so the distance trigger would record every trace at 0 m. Calibrate the wheel (Tools, Wheel "
    "Calibration) and select it in the Measurement Parameters, or measure with the time trigger.";
// Filled with the first nonzero code from StartAcquisition's set-up steps.
constexpr const char* kSetupText = "The control unit did not take the measurement settings (link error %d). "
                                   "Check the Ethernet cable and the control unit, then start the profile again.";
// Trace rings are sized from this much memory for all channels together
// (never below the 500 slots a ring has at least): at 32 channels of 512
// samples that is about six seconds at 1200 traces a second, enough to ride
// out the disk's write-back stalls.
constexpr std::size_t kRingBudgetBytes = 256u << 20;
// Upper cap on ring slots. For example, one channel of 512 samples would get a quarter of a
// million slots from the budget alone and is held to 16000.
constexpr int kMaxRingSlots = 16000;

using doc_text::format;
} // namespace

// The five commands run in order and stop at the first failure. Its code is returned, and 0 only
// if all succeed.
int CDELVA_Doc::prepareGroup()
{
    int rc = m_link.Prepare25();
    // Prepare9 is sent for 16, then 0, then 1; once rc is nonzero the remaining calls are skipped.
    for (std::uint16_t p0 : {16, 0, 1})
        rc = rc ? rc : m_link.Prepare9(p0, 1, 0);
    return rc ? rc : m_link.Prepare10();
}

void CDELVA_Doc::closePositionOutputs(bool deleteFiles)
{
    m_profiles.positions.ClosePositionFiles();
    m_positions->closeOutput(deleteFiles);
}

bool CDELVA_Doc::OnStart(const std::string& name)
{
    return startSequence(false, name);
}

bool CDELVA_Doc::RemoteStart()
{
    // A second remote start while one is in progress is refused. The flag stays set after a
    // successful start until OnStop clears it.
    if (m_remoteStartActive)
        return false;
    m_remoteStartActive = true;
    // The unit is answered with (100, 20) at once. Every refusal below answers (100, 10) and
    // clears the flag, so a later remote start can be accepted.
    m_link.RemoteStartAnswer(100, 20);
    bool ok = false;
    if (!connected())
        alert("Impossible to start measurement, no contact with Control Unit.");
    else if (m_context.parameters().triggerSource != TriggerDistance)
        alert("Impossible to start measurement. Wheel must be selected as a Trig Source.");
    else
        ok = startSequence(true, {});
    if (!ok) {
        m_link.RemoteStartAnswer(100, 10);
        m_remoteStartActive = false;
    }
    return ok;
}

// A local start (remote false) resets the counters and time base before the NEW PROFILE dialog. A
// remote start skips the dialog and resets them only once the start position is captured. Returns
// are false before m_starting is set, and every later refusal clears it again.
bool CDELVA_Doc::startSequence(bool remote, const std::string& requestedName)
{
    // m_starting blocks a second start while this one waits on dialogs or positioning.
    if (!connected() || measuring() || m_starting)
        return false;
    m_profiles.CloseAll(false);
    m_view->redraw(1);

    const std::string folder = m_context.currentDir();
    std::error_code ec;
    // A folder that cannot be created is not an error here; ec swallows it.
    fs::create_directories(exportFolder(), ec);

    // Each counter is reset under its own lock, and the two locks are never held together.
    const auto resetCounters = [this] {
        {
            std::lock_guard lock(m_shared.counterLock);
            m_shared.traceCounter = 0;
        }
        std::lock_guard lock(m_shared.workloadLock);
        m_shared.workload = 0;
    };
    if (!remote) {
        resetCounters();
        // The operator's information texts stay: they belong in the headers
        // of every profile that follows until the operator changes them.
        m_context.parameters().applyTimeBase(m_link.queryTimeBase());
    }
    if (m_startPreparation)
        m_startPreparation();

    // A requested name is used as is; otherwise the next free name is derived from the default
    // file name in the current folder.
    std::string name = requestedName.empty() ? NextProfileName(folder, m_context.settings().defaultFileName)
                                             : requestedName;
    // A cancelled dialog returns false with nothing created yet and m_starting still clear.
    if (!remote && !m_ui.newProfile(folder, name, m_parametersDialog ? m_parametersDialog : [] {}))
        return false;
    // Checked after "NEW PROFILE": its Parameters button may change the trigger or the wheel.
    if (const std::string why = UncalibratedWheelText(m_context.parameters()); !why.empty()) {
        alert(why);
        return false;
    }

    m_profileName = name;
    m_starting = true;
    prepareGroup();

    // Positioning must be ready before anything is written.
    if (m_positions->active()) {
        std::string why;
        if (!m_positions->readyForStart(why)) {
            alert(why);
            m_starting = false;
            return false;
        }
        m_positions->openOutput((fs::path(folder) / name).string());
        m_poster.post(msg::GpsPosition, 1, 0);
    }

    // Extensionless path shared by the position, counter and channel files, and by the deletions
    // on refusal.
    const std::string base = (fs::path(folder) / name).string();
    m_profiles.positions.tieInGroup = m_context.tieInGroup();
    m_profiles.positions.CreatePositionFile(base);
    m_profiles.positions.CreateCounterFile(base);

    PositionCapture capture(m_ui, *m_positions, m_panel);
    // Before the start, counter 16, the time counter and counters 0 and 1 are read. They are
    // appended to the counter file with trace -1.
    const bool gotStart = capture.captureStart(traceInterval(), [this] {
        std::uint32_t d = 0, t = 0, c0 = 0, c1 = 0;
        m_link.ReadCounter(16, d);
        m_link.ReadTimeCounter(t);
        m_link.ReadCounter(0, c0);
        m_link.ReadCounter(1, c1);
        m_profiles.positions.AppendCounters(-1, std::int32_t(d), std::int32_t(t), std::int32_t(c0), std::int32_t(c1));
    });
    // A failed capture deletes the position files already created above.
    if (!gotStart) {
        // Nothing of an abandoned start stays behind: the next profile of this
        // name would otherwise continue its coordinate file.
        closePositionOutputs(true);
        m_profiles.positions.DeletePositionFiles(base);
        m_starting = false;
        return false;
    }
    // A remote start resets here, after the start position. A local start answers the unit with
    // (100, 20) only now, having already reset before its dialog.
    if (remote) {
        resetCounters();
        m_context.parameters().applyTimeBase(m_link.queryTimeBase());
    } else {
        m_link.RemoteStartAnswer(100, 20);
    }

    // Filters are pruned in both modes, but only a local start is told.
    if (m_context.PruneFiltersForAcquisition() > 0 && !remote)
        alert("Some filters will be deleted from the Filter List because they will slow down the measurement.",
              false);

    const ParameterFile& pf = m_context.parameters();
    const ParameterSet& set = pf.selectedSet();
    // One template describes every channel; CreateChannels builds each channel's profile from it.
    CProfile templ(0, {}, set.samples);
    templ.rd3Path = base + ".rd3";
    templ.antennaName = pf.antennaName(pf.selectedAntenna);
    templ.antennaSeparation = float(set.antennaSeparation);
    templ.frequencySteps = set.frequencySteps;
    templ.interval = set.interval;
    templ.stacks = set.stacks;
    templ.samples = set.samples;
    templ.systemCalibration = pf.timeBase;
    templ.channels = m_context.sequences().totalChannels();
    templ.wheelCalibration = pf.selectedWheelEntry().calibration;
    templ.parameterSet = &set;
    templ.triggerCode = headerTriggerCode(pf.headerSet.triggerCode, pf.triggerSource);
    templ.triggerMode = pf.triggerSource;
    const auto info = m_context.measurementInfo();
    templ.info = {info[0], info[1], info[2], info[3]};

    // Zero channels yield 7 without calling CreateChannels. Any 7 from CreateChannels gets the
    // same "no channels" alert, and every other nonzero code gets the open-files alert.
    const int created = templ.channels < 1 ? 7
                                            : m_profiles.CreateChannels(templ, &m_context.channelOrder(), &m_project,
                                                                        &m_context.sequences());
    if (created != 0) {
        closePositionOutputs(true);
        m_profiles.positions.DeletePositionFiles(base);
        m_starting = false;
        if (created == 7)
            alert("Impossible to start measurement, no channels selected. Select some channels in the Channels "
                  "Configuration Dialog.");
        else
            alert("Open Files Error\nThe profile files cannot be created in " + folder + ".");
        return false;
    }
    m_view->swathsChanged();
    // Headers go out before any trace, and their result is not checked here. The first channel's
    // .rd3 path is then stored as the measuring mark, so a crash from here on leads offerRepair to
    // repair this profile without asking.
    writeHeaders();
    rememberMeasuring(m_profiles.profiles.front()->rd3Path);
    m_view->setTitle(name);
    // Cleared before StartAcquisition, which checks only measuring().
    m_starting = false;
    return StartAcquisition();
}

bool CDELVA_Doc::StartAcquisition()
{
    if (measuring())
        return false;
    m_context.RebuildChannels();
    // A channel order that does not fit the sequence tables undoes the whole start, deleting its
    // files, before the unit is configured.
    if (m_context.channelOrder().ValidateOrder(SlotsFromTables(m_context.sequences())) != 0) {
        undoStart();
        m_panel.busy();
        m_ui.errorBox("Channel Order Error!\nGo to Channel Order Dialog to fix the problem.", "Error");
        m_panel.free();
        return false;
    }
    // Measuring is set before the set-up commands, and the failure path below clears it again.
    m_measuring = true;
    m_context.setMeasuring(true);
    // Every set-up command must reach the unit: a profile started on a
    // configuration the unit never took would record nothing, or the wrong
    // thing, while looking like a measurement. A lost reply is asked again once.
    int setupFailure = 0;
    // After the first failure every later step is skipped, so setupFailure holds that first code.
    // Only CmdNoReply is resent, once. For example, Configure returning CmdNoReply and then 0
    // leaves setupFailure at 0 and the start continues.
    const auto setup = [&setupFailure](const std::function<int()>& send) {
        if (setupFailure != 0)
            return;
        int rc = send();
        if (rc == KV_Ethernet::CmdNoReply)
            rc = send();
        setupFailure = rc;
    };
    setup([&] { return m_context.sequences().SendToControlUnit(m_link, m_context.channelSlotMap()); });
    m_context.channelOrder().BuildChannelNames(m_context.sequences().totalChannels());
    m_profiles.positionTrace = 0;
    m_shared.noData = false;
    m_shared.errorCode = 0;
    m_lastError = 0;
    m_lastErrorText.clear();

    const ParameterFile& pf = m_context.parameters();
    const ParameterSet& set = pf.selectedSet();
    setup([&] { return m_link.Configure(set, m_context.simulationMode()); });

    m_context.setTriggerSource(pf.triggerSource);
    m_context.setSelectedWheel(pf.selectedWheel);
    if (!m_profiles.profiles.empty())
        m_profiles.profiles.front()->triggerMode = pf.triggerSource;
    m_view->redraw(2);

    setup([&] { return prepareGroup(); });
    static constexpr char kLetters[3] = {'W', 'T', 'I'};
    // The trigger source modulo 3 picks one of the three letters, keeping the index inside the
    // array for any value.
    setup([&] { return m_link.SetTrigger(kLetters[pf.triggerSource % 3]); });
    const bool bidirectional = m_context.settings().bidirectionalMode != 0;
    const bool missed = m_context.settings().missedTracesMode != 0;
    setup([&] { return m_link.SetModes(bidirectional, missed); });

    const TriggerValues tv = triggerValues(set, pf.selectedWheelEntry(), pf.triggerSource);
    setup([&] { return m_link.SetCountsPerTrace(tv.countsPerTrace); });
    setup([&] { return m_link.SetDirection(tv.traceDirection); });

    // Rings sized so that several storing passes fit even at high rates.
    const std::size_t perSlot = std::size_t(std::max(1, m_profiles.samples)) * 2 + sizeof(CTrace);
    const std::size_t channels = std::max<std::size_t>(1, m_profiles.profiles.size());
    // The budget is divided over every channel's slots and clamped between CMeaBuf::kSlots and
    // kMaxRingSlots. For example, 32 channels of 512 samples give 268435456 / (32 × 1024) = 8192,
    // less the share of the CTrace part.
    m_ringSlots = int(std::clamp<std::size_t>(kRingBudgetBytes / (perSlot * channels), CMeaBuf::kSlots,
                                              kMaxRingSlots));
    {
        // Only rings of a different size are replaced. They are replaced under the buffer lock
        // together with the pending state, before the thread starts.
        std::lock_guard lock(m_shared.bufferLock);
        for (auto& p : m_profiles.profiles)
            if (p->buffer->slots() != m_ringSlots)
                p->buffer = std::make_unique<CMeaBuf>(p->samples, m_ringSlots);
        m_profiles.PrepareForStart(tv.actualInterval);
        m_shared.clearPending();
        m_shared.traceNumberCounter = 2;
    }
    setup([&] { return m_link.Beeper(std::uint32_t(m_context.settings().beeper)); });
    m_paneText.clear();
    m_view->measurementPane({});

    m_profiles.OpenMarkerFile();

    m_params.triggerSource = pf.triggerSource;
    m_params.countsPerTrace = tv.countsPerTrace;
    m_params.traceDirection = tv.traceDirection;
    m_params.missedTraces = missed;
    m_params.remoteControl = m_context.settings().remouteControlMode != 0;
    m_params.channels = int(m_profiles.profiles.size());

    m_receiveAtStart = m_link.receiveCounters();
    m_badLengthAtStart = m_link.ring().badLengthMessages();
    m_kernelDropsAtStart = m_link.kernelDrops();
    m_shared.droppedTraces = 0;
    m_shared.ignoredMessages = 0;
    m_shared.pendingOverflow = 0;
    m_surplus = 0;
    m_fillerStored = 0;
    m_unplaced = 0;
    m_streamEnded = true;
    m_shared.lostTraceNumbers = 0;
    m_nextEveryMarker = m_markerEvery;
    m_storingPasses = 0;
    m_errorsReported = 0;

    // The keyboard trigger sends no start command; its traces come from KeyboardTrigger.
    if (pf.triggerSource != TriggerKeyboard)
        setup([&] { return m_link.StartAcquisition(); });
    // A failed set-up stops the unit and clears the measuring mark. It closes every file without
    // deleting it, unlike undoStart, and reports the first failing code.
    if (setupFailure != 0) {
        m_link.StopAcquisition();
        m_measuring = false;
        m_context.setMeasuring(false);
        writeHeaders();
        rememberMeasuring({});
        m_profiles.positions.ClosePositionFiles();
        m_positions->closeOutput(false);
        m_profiles.CloseMarkerFile(false);
        m_profiles.CloseAll(false);
        m_view->swathsChanged();
        alert(format(kSetupText, setupFailure));
        return false;
    }
    // The acquisition thread starts only after every set-up step has succeeded.
    m_thread.start(m_params);
    m_panel.measuringLamps();
    return true;
}

void CDELVA_Doc::undoStart()
{
    // Nothing of a refused start stays behind: the next start of this name
    // must not append to its position file, nor the project list a profile
    // that holds no trace.
    const std::string name = m_profiles.profileName.empty() ? m_profileName : m_profiles.profileName;
    const std::string base = (fs::path(m_context.currentDir()) / name).string();
    m_positions->closeOutput(true);
    m_profiles.positions.DeletePositionFiles(base);
    m_profiles.CloseAll(true);
    std::error_code ec;
    for (const char* ext : {".cfa", ".cfb", ".mrk"})
        fs::remove(base + ext, ec);
    const std::vector<std::string> swaths = m_project.swathNames();
    // The project's last swath is removed only when it carries this profile's name.
    if (!swaths.empty() && swaths.back() == name)
        m_project.RemoveLastSwath();
    m_profiles.Clear();
    m_profileName.clear();
    m_view->setTitle({});
    m_view->swathsChanged();
}

// Returns empty unless the distance trigger is selected with a wheel whose calibration is not
// finite and positive, or whose direction is neither 1 nor -1. For example, calibration 0 with
// direction 1 produces the text.
std::string CDELVA_Doc::UncalibratedWheelText(const ParameterFile& pf)
{
    if (pf.triggerSource != TriggerDistance)
        return {};
    const WheelEntry& w = pf.selectedWheelEntry();
    if (std::isfinite(w.calibration) && w.calibration > 0.0 && (w.direction == 1 || w.direction == -1))
        return {};
    // snprintf cuts a longer text to fit the 512-byte buffer.
    char buf[512];
    std::snprintf(buf, sizeof buf, kUncalibratedWheelText, w.nameString().c_str(), w.calibration, int(w.direction));
    return buf;
}
