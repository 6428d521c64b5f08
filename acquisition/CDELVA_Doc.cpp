#include "CDELVA_Doc.h"

#include "AppSettings.h"
#include "CSequenceTables.h"
#include "ChannelOrderTable.h"
#include "ChannelSlots.h"
#include "KV_Ethernet.h"
#include "KaldorProtocol.h"
#include "MeasurementUi.h"
#include "MeasurementView.h"
#include "OperatorUi.h"
#include "ParameterFile.h"
#include "PositionCapture.h"
#include "ProfileNaming.h"
#include "SlicingExport.h"
#include "SessionContext.h"
#include "SettingsStore.h"
#include "ThreadMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
MeasurementView g_noView;

constexpr const char* kNoDataText =
    "Measurement Error! No contact with Control Unit. Check ethernet cable and battery. (code 01)";
constexpr const char* kEthernetText =
    "Measurement Error! Ethernet malfunction. Could be PC, Kaldor or Ethernet cable. (code 03 %d)";
constexpr const char* kModuleText =
    "Measurement Error! Module %d Error. Check antenna connection and the module. (code 05 %d %d)";
constexpr const char* kDiskFullText = "Write to disk Error: Disk is full!";
constexpr const char* kUncalibratedWheelText =
    "Impossible to start measurement: the wheel \"%s\" is not calibrated (calibration %g counts per metre, "
    "direction %d), so the distance trigger would record every trace at 0 m. Calibrate the wheel (Tools, Wheel "
    "Calibration) and select it in the Measurement Parameters, or measure with the time trigger.";
constexpr const char* kSetupText = "The control unit did not take the measurement settings (link error %d). "
                                   "Check the Ethernet cable and the control unit, then start the profile again.";
constexpr std::uint32_t kFirmwareMinimum = 0x10010265;
constexpr std::int16_t kFillerSample = 30000;
// Trace rings are sized from this much memory for all channels together
// (never below the 500 slots a ring has at least): at 32 channels of 512
// samples that is about six seconds at 1200 traces a second, enough to ride
// out the disk's write-back stalls.
constexpr std::size_t kRingBudgetBytes = 256u << 20;
constexpr int kMaxRingSlots = 16000;
// After the stop: how long (in 5 ms polls) the unit may take to answer once
// its stream is over.
constexpr int kEndOfStreamPolls = 1000;
// Headers follow the data at most this many storing passes behind.
constexpr int kHeaderEveryPasses = 5;

std::string format(const char* f, int a, int b = 0, int c = 0)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b, c);
    return buf;
}
} // namespace

CDELVA_Doc::CDELVA_Doc(SessionContext& context, KV_Ethernet& link, MeasurementUi& ui, MessagePoster& poster)
    : m_context(context), m_link(link), m_ui(ui), m_poster(poster), m_view(&g_noView), m_positions(&m_noPositions),
      m_panel(link, m_shared.panelLock),
      m_thread(link, m_profiles, m_shared, poster, &m_noPositions, m_measuring, m_stopping)
{
    m_markers.read(context.store());
}

CDELVA_Doc::~CDELVA_Doc()
{
    m_measuring = false;
    m_thread.join();
}

void CDELVA_Doc::setView(MeasurementView* v) { m_view = v ? v : &g_noView; }

void CDELVA_Doc::setPositionSource(PositionSource* s)
{
    m_positions = s ? s : &m_noPositions;
    m_thread.setPositionSource(m_positions);
}

bool CDELVA_Doc::connected() const { return m_link.isConnected(); }

std::int32_t CDELVA_Doc::traceCounter()
{
    std::lock_guard lock(m_shared.counterLock);
    return m_shared.traceCounter;
}

// ---------------------------------------------------------------- naming

std::string CDELVA_Doc::NextProfileName(const std::string& folder, const std::string& projectName)
{
    return NextFreeProfileName(folder, projectName);
}

int CDELVA_Doc::FillerTracesBefore(std::int64_t position, std::uint32_t countsPerTrace, int stored)
{
    const std::int64_t cpt = std::max<std::uint32_t>(1, countsPerTrace);
    const std::int64_t first = cpt * (std::int64_t(stored) + 2);
    if (first > position)
        return 0;
    // A corrupt counter cannot make the file grow without bound.
    return int(std::min<std::int64_t>((position - first) / cpt + 1, 100000));
}

std::string CDELVA_Doc::exportFolder() const
{
    return ExportFolderOf(m_context.currentDir().string(), m_context.settings().defaultFileName);
}

// ---------------------------------------------------------------- link

bool CDELVA_Doc::ConnectUnit(bool reopen)
{
    bool ok;
    {
        std::lock_guard lock(m_shared.linkLock);
        ok = m_link.Connect(reopen) == 1;
    }
    if (!ok)
        return false;
    m_link.SendRepRate();
    m_link.AfterConnect();
    m_panel.connected();
    if (m_context.settings().remouteControlMode) {
        std::uint32_t fw = 0;
        if (m_link.ReadFirmwareVersion(fw) == 0 && fw < kFirmwareMinimum)
            m_poster.post(msg::FirmwareTooOld);
    }
    return true;
}

void CDELVA_Doc::reactToPanel(std::uint16_t flags)
{
    if (flags & 0x1000) {
        m_link.Beeper(3);
        m_poster.post(msg::RemoteStart);
    }
    if (flags & 0x0800) {
        m_link.Beeper(3);
        m_poster.post(msg::CloseAlerts);
    }
}

void CDELVA_Doc::LinkTick()
{
    if (!connected()) {
        if (m_autoConnect) {
            m_autoConnect = false;
            ConnectUnit(true);
        }
        return;
    }
    const bool remote = m_context.settings().remouteControlMode != 0;
    if (++m_ticks >= 10) {
        m_ticks = 0;
        if (!measuring()) {
            {
                std::lock_guard lock(m_shared.linkLock);
                m_link.setConnected(m_link.LinkCheck() == 0);
            }
            if (remote && connected()) {
                std::uint16_t flags = 0;
                if (m_link.ReadPanelFlags(flags) == 0) {
                    m_panel.supervise(flags);
                    if (m_panel.ready())
                        reactToPanel(flags);
                }
                if (m_panel.stateWord() & 0x0800)
                    m_link.Beeper(3);
            } else {
                m_panel.clearLampWord();
            }
        }
        m_link.KeepAlive();
        return;
    }
    if (m_panel.ready() && !measuring() && remote) {
        std::uint16_t flags = 0;
        if (m_link.ReadPanelFlags(flags) == 0)
            reactToPanel(flags);
    }
}

// ---------------------------------------------------------------- alerts

void CDELVA_Doc::alert(const std::string& text, bool panelCalls)
{
    if (panelCalls)
        m_panel.busy();
    m_ui.alert(text);
    if (panelCalls)
        m_panel.free();
}

double CDELVA_Doc::traceInterval() const { return m_context.parameters().selectedSet().interval; }

int CDELVA_Doc::channelZeroStored() const
{
    return m_profiles.profiles.empty() ? 0 : m_profiles.profiles.front()->tracesStored;
}

// ---------------------------------------------------------------- start

int CDELVA_Doc::prepareGroup()
{
    int rc = m_link.Prepare25();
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
    if (m_remoteStartActive)
        return false;
    m_remoteStartActive = true;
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

bool CDELVA_Doc::startSequence(bool remote, const std::string& requestedName)
{
    if (!connected() || measuring() || m_starting)
        return false;
    m_profiles.CloseAll(false);
    m_view->redraw(1);

    const std::string folder = m_context.currentDir();
    std::error_code ec;
    fs::create_directories(exportFolder(), ec);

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

    std::string name = requestedName.empty() ? NextProfileName(folder, m_context.settings().defaultFileName)
                                             : requestedName;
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

    const std::string base = (fs::path(folder) / name).string();
    m_profiles.positions.tieInGroup = m_context.tieInGroup();
    m_profiles.positions.CreatePositionFile(base);
    m_profiles.positions.CreateCounterFile(base);

    PositionCapture capture(m_ui, *m_positions, m_panel);
    const bool gotStart = capture.captureStart(traceInterval(), [this] {
        std::uint32_t d = 0, t = 0, c0 = 0, c1 = 0;
        m_link.ReadCounter(16, d);
        m_link.ReadTimeCounter(t);
        m_link.ReadCounter(0, c0);
        m_link.ReadCounter(1, c1);
        m_profiles.positions.AppendCounters(-1, std::int32_t(d), std::int32_t(t), std::int32_t(c0), std::int32_t(c1));
    });
    if (!gotStart) {
        // Nothing of an abandoned start stays behind: the next profile of this
        // name would otherwise continue its coordinate file.
        closePositionOutputs(true);
        m_profiles.positions.DeletePositionFiles(base);
        m_starting = false;
        return false;
    }
    if (remote) {
        resetCounters();
        m_context.parameters().applyTimeBase(m_link.queryTimeBase());
    } else {
        m_link.RemoteStartAnswer(100, 20);
    }

    if (m_context.PruneFiltersForAcquisition() > 0 && !remote)
        alert("Some filters will be deleted from the Filter List because they will slow down the measurement.",
              false);

    const ParameterFile& pf = m_context.parameters();
    const ParameterSet& set = pf.selectedSet();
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
    writeHeaders();
    rememberMeasuring(m_profiles.profiles.front()->rd3Path);
    m_view->setTitle(name);
    m_starting = false;
    return StartAcquisition();
}

bool CDELVA_Doc::StartAcquisition()
{
    if (measuring())
        return false;
    m_context.RebuildChannels();
    if (m_context.channelOrder().ValidateOrder(SlotsFromTables(m_context.sequences())) != 0) {
        undoStart();
        m_panel.busy();
        m_ui.errorBox("Channel Order Error!\nGo to Channel Order Dialog to fix the problem.", "Error");
        m_panel.free();
        return false;
    }
    m_measuring = true;
    m_context.setMeasuring(true);
    // Every set-up command must reach the unit: a profile started on a
    // configuration the unit never took would record nothing, or the wrong
    // thing, while looking like a measurement. A lost reply is asked again once.
    int setupFailure = 0;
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
    m_ringSlots = int(std::clamp<std::size_t>(kRingBudgetBytes / (perSlot * channels), CMeaBuf::kSlots,
                                              kMaxRingSlots));
    {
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

    if (pf.triggerSource != TriggerKeyboard)
        setup([&] { return m_link.StartAcquisition(); });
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
    if (!swaths.empty() && swaths.back() == name)
        m_project.RemoveLastSwath();
    m_profiles.Clear();
    m_profileName.clear();
    m_view->setTitle({});
    m_view->swathsChanged();
}

std::string CDELVA_Doc::UncalibratedWheelText(const ParameterFile& pf)
{
    if (pf.triggerSource != TriggerDistance)
        return {};
    const WheelEntry& w = pf.selectedWheelEntry();
    if (std::isfinite(w.calibration) && w.calibration > 0.0 && (w.direction == 1 || w.direction == -1))
        return {};
    char buf[512];
    std::snprintf(buf, sizeof buf, kUncalibratedWheelText, w.nameString().c_str(), w.calibration, int(w.direction));
    return buf;
}

// ---------------------------------------------------------------- stop

std::string CDELVA_Doc::writeHeaders()
{
    std::string failed;
    for (auto& p : m_profiles.profiles)
        if (p->WriteHeader(HeaderPerChannel) != 0)
            failed += (failed.empty() ? "" : ", ") + fs::path(p->radPath).filename().string();
    return failed.empty() ? failed : "The header could not be written: " + failed + ".";
}

void CDELVA_Doc::drainRing()
{
    // The unit answers the stop after its last data frames, but the link stops
    // waiting for that answer after a tenth of a second: a unit behind with its
    // triggers, or a capture behind with the frames, then had data on the way
    // that was never read, and no counter saw it. A command's answer comes
    // after everything the unit sent before it, so a link check answered here
    // means the whole stream is in. Its wait runs beside the draining, which
    // keeps the sample ring from filling up meanwhile.
    if (m_params.triggerSource == TriggerKeyboard)
        return;
    std::atomic<bool> answered{false}, done{false};
    std::thread barrier([&] {
        answered = m_link.Command(kv::CmdLinkCheck, 0, 0, 0, 0, 0, 0, kEndOfStreamPolls) == 0;
        done = true;
    });
    m_measuring = true;
    int r = 0;
    while (r <= 0) {
        const bool last = done.load();
        if (m_link.ring().HasData())
            r = m_thread.pass();
        if (last)
            break;
        if (!m_link.ring().HasData())
            std::this_thread::sleep_for(2ms);
    }
    barrier.join();
    m_measuring = false;
    if (r > 0)
        m_shared.errorCode = r;
    m_streamEnded = answered.load();
}

bool CDELVA_Doc::OnStop()
{
    if (!measuring()) {
        m_link.RemoteStartAnswer(100, 10);
        m_remoteStartActive = false;
        return false;
    }
    m_stopping = true;
    m_endPosition = EndPosition::None;
    PositionCapture capture(m_ui, *m_positions, m_panel);
    const auto how = capture.captureStop(
        traceInterval(),
        [this] {
            std::lock_guard lock(m_shared.bufferLock);
            const int received = m_profiles.profiles.empty() ? 0 : m_profiles.profiles.front()->tracesReceived;
            // Traces past the limit are never stored: their positions belong
            // to the last trace kept.
            return m_traceLimit > 0 ? std::min(received, m_traceLimit) : received;
        },
        // A storing pass while the stop waits may end the measurement with an
        // error; the abort has closed the profile then.
        [this] { return !measuring(); });
    if (how == PositionCapture::Stop::Aborted || !measuring()) {
        m_stopping = false;
        return false;
    }
    if (how == PositionCapture::Stop::Continue) {
        m_stopping = false;
        return false;
    }
    if (m_params.triggerSource != TriggerKeyboard)
        m_link.StopAcquisition();
    m_measuring = false;
    m_context.setMeasuring(false);
    m_thread.join();
    drainRing();
    m_stopping = false;
    m_panel.stateType(1);

    StoringPass();

    if (how == PositionCapture::Stop::EndPoint) {
        // Only with the distance trigger do the stored traces measure a
        // distance; a time interval would put the end that many metres off.
        const bool wheelDistance = m_params.triggerSource == TriggerDistance;
        const double wheel = channelZeroStored() * (m_profiles.profiles.empty() ? 0.0 : m_profiles.profiles[0]->interval);
        std::optional<PositionRecord> p;
        if (wheelDistance)
            p = PositionCapture::endPoint(m_profiles.positions.positions, m_positions->accumulatedDistance(), wheel,
                                          channelZeroStored());
        if (p) {
            m_profiles.positions.AppendPosition(*p);
            m_profiles.positions.positions.push_back(*p);
            m_endPosition = EndPosition::Computed;
        } else {
            if (wheelDistance)
                alert(PositionCapture::kEndPointMessage);
            m_endPosition = m_positions->closingPosition(channelZeroStored()) >= -1.0 ? EndPosition::LastFix
                                                                                      : EndPosition::None;
        }
    } else if (m_positions->active()) {
        // The last stored trace gets the position just read, even when the
        // receiver has sent nothing new since.
        m_positions->closingPosition(channelZeroStored());
        m_endPosition = EndPosition::Measured;
    }

    m_positions->closeOutput(false);
    if (const std::string failed = writeHeaders(); !failed.empty())
        alert(failed);
    if (!m_positions->active() && !m_profiles.profiles.empty())
        m_profiles.positions.WheelPositions(channelZeroStored(), m_profiles.profiles[0]->interval,
                                            m_profiles.markers.markers());
    m_profiles.positions.ClosePositionFiles();
    m_profiles.CloseMarkerFile(false);

    if (m_stopHook)
        m_stopHook(m_profiles);

    const std::string reopen = (fs::path(m_context.currentDir()) / (m_profileName + "_A000.rd3")).string();
    m_profiles.CloseAll(false);
    rememberMeasuring({});
    if (m_profiles.OpenExisting(reopen, nullptr) != 0) {
        alert("Open Files Error");
    } else {
        m_profiles.ReadMarkerFile();
        if (!m_profiles.openWarning.empty())
            alert("The stored files disagree with their headers:\n" + m_profiles.openWarning);
    }
    m_panel.stateType(2);
    m_view->refresh();
    m_view->swathsChanged();
    m_link.RemoteStartAnswer(100, 10);
    m_remoteStartActive = false;
    return true;
}

int CDELVA_Doc::OpenStoredProfile(const std::string& path)
{
    if (measuring() || m_starting)
        return -1;
    m_profiles.CloseAll(false);
    if (m_profiles.OpenExisting(path, nullptr) != 0) {
        m_profileName.clear();
        m_ui.errorBox("Open Files Error", "Error");
        m_view->refresh();
        return 5;
    }
    offerRepair(path);
    m_profiles.ReadMarkerFile();
    m_profileName = m_profiles.profileName;
    m_context.setTriggerSource(m_profiles.profiles.front()->triggerMode);
    m_view->setTitle(path);
    m_view->redraw(1);
    m_view->refresh();
    return 0;
}

namespace {
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec) || fs::absolute(a, ec) == fs::absolute(b, ec);
}
} // namespace

void CDELVA_Doc::rememberMeasuring(const std::string& channelZero)
{
    // Kept on disk at once: only a crash leaves it set.
    m_context.store().setString(AppSettings::kSection, kMeasuringKey, channelZero);
    m_context.store().flush();
}

std::string CDELVA_Doc::RepairQuestion(const CProfileSet& set)
{
    const auto dis = set.Disagreements();
    if (dis.empty())
        return {};
    const CProfile::TraceCountCheck& c = dis.front().check;
    std::string text = c.headerTraces >= 0 ? "The header says " + std::to_string(c.headerTraces) + " traces"
                                           : std::string("The header has no trace count");
    text += ", the files hold " + std::to_string(c.wholeTraces) + " whole traces. Repair the header?";
    if (dis.size() > 1 || c.partialBytes > 0)
        text += "\n\n" + set.openWarning;
    return text;
}

void CDELVA_Doc::offerRepair(const std::string& path)
{
    const std::string crashed = m_context.store().getString(AppSettings::kSection, kMeasuringKey, "");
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

void CDELVA_Doc::abortMeasurement()
{
    if (!measuring())
        return;
    if (m_params.triggerSource != TriggerKeyboard)
        m_link.StopAcquisition();
    m_measuring = false;
    m_context.setMeasuring(false);
    m_thread.join();
    // A stop waiting for its position has nothing left to wait for.
    if (m_stopping.load())
        m_ui.closeAlerts();
    m_positions->closeOutput(false);
    writeHeaders();
    rememberMeasuring({});
    m_profiles.positions.ClosePositionFiles();
    // The marker file is closed with the rest so that it is complete on disk.
    m_profiles.CloseMarkerFile(false);
    m_profiles.CloseAll(false);
    m_view->swathsChanged();
}

void CDELVA_Doc::Restart()
{
    const bool yes = m_ui.question("Pressing \"YES\" or \"Enter\" means that the data acquisition will be stopped "
                                   "and all related data files will be permanently erased!",
                                   "Are you sure that you want to restart this measurement?");
    if (!yes)
        return;
    if (measuring()) {
        if (m_params.triggerSource != TriggerKeyboard)
            m_link.StopAcquisition();
        m_measuring = false;
        m_context.setMeasuring(false);
        m_thread.join();
        std::this_thread::sleep_for(1s);
        const std::string base = (fs::path(m_context.currentDir()) / m_profileName).string();
        m_profiles.CloseMarkerFile(true);
        m_profiles.CloseAll(true);
        std::error_code ec;
        for (const char* ext : {".cfa", ".cfb", ".mrk"})
            fs::remove(base + ext, ec);
        m_profiles.positions.DeletePositionFiles(base);
        m_positions->closeOutput(true);
        m_project.RemoveLastSwath();
        m_view->swathsChanged();
    }
    m_profiles.Clear();
    m_profileName.clear();
    m_view->setTitle({});
    m_view->redraw(1);
}

void CDELVA_Doc::KeyboardTrigger()
{
    if (!measuring() || m_params.triggerSource != TriggerKeyboard)
        return;
    if (m_thread.keyboardTrace(m_context.parameters().selectedSet().stacks) != 0) {
        m_ui.beep(300, 200);
        m_ui.errorBox("TRIGG can't return data!", "Error");
    }
}

// ---------------------------------------------------------------- storing

void CDELVA_Doc::measurementError(const std::string& text, int code, bool withBeep)
{
    abortMeasurement();
    m_panel.busy();
    if (withBeep)
        m_ui.beep(100, 100);
    if (m_lastError == 0) {
        m_lastError = code;
        m_lastErrorText = text;
    }
    ++m_errorsReported;
    m_ui.alert(text);
}

void CDELVA_Doc::endErrorReport()
{
    m_panel.free();
    m_panel.stateType(2);
    m_remoteStartActive = false;
    m_link.RemoteStartAnswer(100, 10);
}

void CDELVA_Doc::StoringPass()
{
    bool reported = false;
    // The thread's result first: it ended the pass loop.
    if (m_shared.noData.exchange(false)) {
        measurementError(kNoDataText, ErrNoData, true);
        reported = true;
    } else if (const int code = m_shared.errorCode.exchange(0); code != 0) {
        measurementError(format(kEthernetText, code), ErrEthernet, true);
        reported = true;
    }

    // Module status: entries before an error are passed over; from the first
    // 12/212 on, every entry is reported.
    bool moduleError = false;
    while (m_link.TakeStatus() == 1) {
        const StatusEntry e = m_link.lastStatus();
        if (!moduleError && e.word2 != 12 && e.word2 != 212)
            continue;
        if (!moduleError) {
            moduleError = true;
            abortMeasurement();
            m_panel.busy();
            m_ui.beep(100, 100);
        }
        const std::string text = format(kModuleText, e.module + 1, e.word2, e.word3);
        if (m_lastError == 0) {
            m_lastError = ErrModule;
            m_lastErrorText = text;
        }
        ++m_errorsReported;
        m_ui.alert(text);
    }
    reported = reported || moduleError;

    if (!reported) {
        const bool fill = m_params.missedTraces && m_params.triggerSource != TriggerKeyboard;
        const std::uint32_t cpt = std::max<std::uint32_t>(1, m_params.countsPerTrace);
        bool diskFull = false;
        // The stop's pass is the last: a trace still waiting then never gets
        // its trace-number information.
        const bool last = !measuring();
        for (auto& up : m_profiles.profiles) {
            CProfile& p = *up;
            // Take the waiting traces out of the ring under the buffer lock,
            // then write them without it: a disk that stalls must hold up the
            // storing, never the acquisition thread that empties the link.
            std::size_t taken = 0;
            {
                std::lock_guard buffer(m_shared.bufferLock);
                CMeaBuf& buf = *p.buffer;
                int take = buf.Count();
                if (fill && !last) {
                    // Trace-number information comes in trace order: a trace
                    // still without it when a later one has it lost its message
                    // and is stored without placement. Those after the last
                    // placed one wait for theirs.
                    int placed = 0;
                    for (int i = 0; i < take; ++i)
                        if (buf.slot((buf.tail() + i) % buf.slots()).positionValid)
                            placed = i + 1;
                    take = placed;
                }
                for (; take > 0; --take) {
                    CTrace& slot = buf.tailSlot();
                    if (m_storeBatch.size() <= taken)
                        m_storeBatch.emplace_back(p.samples);
                    m_storeBatch[taken++] = slot; // the ring's memory stays the ring's
                    slot.clearStamps();
                    buf.Pop();
                }
            }
            if (taken == 0)
                continue;
            std::lock_guard window(m_shared.windowLock);
            if (!fill) {
                // No fillers to weave in: the whole batch in a few writes.
                std::size_t allowed = taken;
                if (m_traceLimit > 0)
                    allowed = std::min<std::size_t>(taken, std::size_t(std::max(0, m_traceLimit - p.tracesStored)));
                m_surplus += taken - allowed;
                if (p.StoreTraces(m_storeBatch.data(), int(allowed)) != int(allowed)) {
                    diskFull = true;
                    break;
                }
                continue;
            }
            for (std::size_t i = 0; i < taken && !diskFull; ++i) {
                const CTrace& trace = m_storeBatch[i];
                if (m_traceLimit > 0 && p.tracesStored >= m_traceLimit) {
                    ++m_surplus;
                    continue;
                }
                // Missed-traces mode: fillers for the traces the unit skipped.
                // A trace whose information was lost goes next, without any.
                const std::int64_t d = m_params.triggerSource == TriggerTime ? trace.positionB : trace.positionA;
                const int fillers = trace.positionValid ? FillerTracesBefore(d, cpt, p.tracesStored) : 0;
                if (!trace.positionValid)
                    ++m_unplaced;
                for (int f = 0; f < fillers && !diskFull; ++f) {
                    if (m_traceLimit > 0 && p.tracesStored >= m_traceLimit)
                        break;
                    CTrace filler(p.samples);
                    std::fill_n(filler.data(), p.samples, kFillerSample);
                    if (p.StoreTrace(filler) != 0)
                        diskFull = true;
                    else {
                        ++p.fillerTraces;
                        ++m_fillerStored;
                    }
                }
                if (diskFull)
                    break;
                if (p.StoreTrace(trace) != 0)
                    diskFull = true;
            }
            if (diskFull)
                break;
        }
        if (!diskFull && m_markerEvery > 0)
            markEvery();
        if (diskFull) {
            abortMeasurement();
            m_panel.busy();
            if (m_lastError == 0) {
                m_lastError = ErrDisk;
                m_lastErrorText = kDiskFullText;
            }
            ++m_errorsReported;
            m_ui.alert(kDiskFullText);
            reported = true;
        }
    }
    if (reported)
        endErrorReport();

    // Where the array stands, in traces.
    if (m_params.triggerSource == TriggerKeyboard || m_context.settings().bidirectionalMode) {
        const int shown = std::clamp(m_profiles.displayedChannel, 0, std::max(0, int(m_profiles.profiles.size()) - 1));
        m_profiles.positionTrace = m_profiles.profiles.empty() ? 0 : m_profiles.profiles[std::size_t(shown)]->tracesStored;
    } else {
        m_profiles.positionTrace = traceCounter();
    }

    // While measuring the files on disk stay readable: positions flushed every
    // pass, headers with the current counts every few passes.
    if (measuring()) {
        m_profiles.positions.Flush();
        if (++m_storingPasses % kHeaderEveryPasses == 0)
            writeHeaders();
    }
    m_view->refresh();
}

bool CDELVA_Doc::traceLimitReached() const
{
    if (m_traceLimit <= 0 || m_profiles.profiles.empty())
        return false;
    for (const auto& p : m_profiles.profiles)
        if (p->tracesStored < m_traceLimit)
            return false;
    return true;
}

AcquisitionStats CDELVA_Doc::stats() const
{
    AcquisitionStats s;
    const auto now = m_link.receiveCounters();
    const auto& a = m_receiveAtStart;
    s.lostMessages = (now.lostFragments - a.lostFragments) + (now.orphanFragments - a.orphanFragments) +
                     (now.incompleteMessages - a.incompleteMessages) + (now.ringOverflows - a.ringOverflows) +
                     (m_link.ring().badLengthMessages() - m_badLengthAtStart);
    s.sequenceGaps = now.sequenceGaps - a.sequenceGaps;
    // A message lost whole (its only fragment) shows only as a jump in the
    // message numbers.
    s.lostMessages += now.missingMessages - a.missingMessages;
    s.kernelDrops = m_link.kernelDrops() - m_kernelDropsAtStart;
    s.droppedTraces = m_shared.droppedTraces.load();
    s.ignoredTraces = m_shared.ignoredMessages.load();
    s.fillerTraces = m_fillerStored;
    s.unplacedTraces = m_unplaced;
    s.streamEnded = m_streamEnded;
    s.lostTraceNumbers = m_shared.lostTraceNumbers.load();
    s.errors = m_errorsReported;
    return s;
}

// ---------------------------------------------------------------- messages and markers

void CDELVA_Doc::HandleMessage(int id, std::intptr_t wParam, std::intptr_t lParam)
{
    const auto now = std::chrono::steady_clock::now();
    switch (id) {
    case msg::Counters: {
        if (now - m_lastCountersShown <= 500ms)
            return;
        m_lastCountersShown = now;
        const std::int32_t n = traceCounter();
        const double interval = m_profiles.profiles.empty() ? 0.0 : m_profiles.profiles[0]->interval;
        char buf[64];
        if (m_params.triggerSource == TriggerTime)
            std::snprintf(buf, sizeof buf, "%.2f s", double(n) * m_params.countsPerTrace / 1024.0);
        else {
            double v = m_context.settings().bidirectionalMode ? channelZeroStored() * interval : n * interval;
            const bool feet = m_context.settings().metric == 0;
            if (feet)
                v /= kFootInMetres;
            std::snprintf(buf, sizeof buf, "%.2f %s", v, feet ? "ft" : "m");
        }
        m_paneText = buf;
        m_view->measurementPane(m_paneText);
        return;
    }
    case msg::Workload: {
        std::uint16_t w;
        {
            std::lock_guard lock(m_shared.workloadLock);
            w = m_shared.workload;
        }
        m_workloadSum += w;
        ++m_workloadCount;
        if (now - m_lastWorkloadShown < 251ms)
            return;
        m_lastWorkloadShown = now;
        const std::uint64_t avg = m_workloadCount ? m_workloadSum / m_workloadCount : 0;
        m_workloadSum = 0;
        m_workloadCount = 0;
        const ParameterFile& pf = m_context.parameters();
        const bool time = m_params.triggerSource == TriggerTime;
        const float divisor = time ? float(pf.selectedSet().interval * 1024.0)
                                   : float(pf.selectedWheelEntry().calibration * pf.selectedSet().interval);
        m_workloadQuotient = divisor != 0.0f ? double(avg) / double(divisor) : 0.0;
        if (!time && m_workloadQuotient > 1.25)
            m_ui.informationSound();
        m_view->workloadPane(m_workloadQuotient);
        return;
    }
    case msg::RemoteStop:
        m_link.Beeper(3);
        if (m_stopping.load())
            m_ui.closeAlerts();
        else
            OnStop();
        return;
    case msg::RemoteMarker: {
        m_link.Beeper(3);
        std::lock_guard lock(m_shared.markerLock);
        m_profiles.AddMarker(1, m_profiles.positionTrace);
        return;
    }
    case msg::RemoteStart:
        RemoteStart();
        return;
    case msg::CloseAlerts:
        m_ui.closeAlerts();
        return;
    case msg::FirmwareTooOld:
        m_ui.beep(100, 100);
        m_ui.alert("Firmware in this Kaldor has to be updated. Otherwise this version of DELVASoft will not work "
                   "properly with Remote Control!");
        return;
    default:
        (void)wParam;
        (void)lParam;
        return;
    }
}

void CDELVA_Doc::markEvery()
{
    // One marker per N traces of channel 0's file, each at its own trace,
    // however many traces one pass stored.
    if (m_profiles.profiles.empty())
        return;
    const std::int64_t stored = m_profiles.profiles.front()->tracesStored;
    std::lock_guard lock(m_shared.markerLock);
    for (; m_nextEveryMarker <= stored; m_nextEveryMarker += m_markerEvery)
        m_profiles.AddMarker(1, int(m_nextEveryMarker));
}

void CDELVA_Doc::AddMarker(int key)
{
    if (!measuring() || !m_markers.active(key))
        return;
    const int trace = m_params.triggerSource == TriggerKeyboard ? m_view->selectedTrace() : m_profiles.positionTrace;
    std::lock_guard lock(m_shared.markerLock);
    m_profiles.AddMarker(key, trace);
}
