#pragma once
// The measurement: link supervision, the start, remote start, stop, abort and
// restart sequences, the acquisition thread, the storing routine, markers and
// the thread-message handlers. The GUI's timers and commands and the command
// line only call into this object; nothing here opens a window itself.
// The definitions are split by job: CDELVA_Doc.cpp (state), DocStart.cpp,
// DocStop.cpp, DocStoring.cpp, DocSupervision.cpp, DocAlerts.cpp and
// DocProfiles.cpp.

#include "AcquisitionShared.h"
#include "CAcquisitionThread.h"
#include "CProfileSet.h"
#include "FrameReceiver.h"
#include "MarkerTable.h"
#include "PositionSource.h"
#include "ProjectFile.h"
#include "RemotePanel.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KV_Ethernet;
class ParameterFile;
class MeasurementUi;
class MeasurementView;
class MessagePoster;
class SessionContext;

// Every loss between the kernel and the files, and the errors reported.
struct AcquisitionStats {
    std::uint64_t kernelDrops = 0;    // frames the capture dropped
    std::uint64_t lostMessages = 0;   // data messages discarded by the link or never seen
    std::uint64_t sequenceGaps = 0;   // message sequence numbers that jumped
    std::uint64_t droppedTraces = 0;  // a trace ring was full
    std::uint64_t fillerTraces = 0;   // missed traces stored as filler
    std::uint64_t ignoredTraces = 0;  // traces of channels beyond the count
    std::uint64_t unplacedTraces = 0; // stored without their lost trace-number information
    std::uint64_t lostTraceNumbers = 0; // trace-number messages that never came
    int errors = 0;                   // measurement errors reported
    bool streamEnded = true;          // the unit fell quiet after the stop; all it sent was read
};

class CDELVA_Doc {
public:
    // Measurement error of the last report (0 none).
    enum { ErrNone = 0, ErrNoData = 1, ErrEthernet = 3, ErrModule = 5, ErrDisk = 100 };

    // `context`: what the session takes from the program around it.
    CDELVA_Doc(SessionContext& context, KV_Ethernet& link, MeasurementUi& ui, MessagePoster& poster);
    ~CDELVA_Doc();
    CDELVA_Doc(const CDELVA_Doc&) = delete;
    CDELVA_Doc& operator=(const CDELVA_Doc&) = delete;

    void setView(MeasurementView* v);
    MeasurementView* view() const { return m_view; }
    void setPositionSource(PositionSource* s);
    // Opens the parameters dialog from "NEW PROFILE" (GUI only).
    void setParametersDialog(std::function<void()> f) { m_parametersDialog = std::move(f); }
    // Runs at every start before the profile name is asked for (the built-in
    // simulator's first-run values).
    void setStartPreparation(std::function<void()> f) { m_startPreparation = std::move(f); }
    // Called after every normal stop with the stopped profile (combined export).
    void setStopHook(std::function<void(CProfileSet&)> f) { m_stopHook = std::move(f); }
    const std::function<void(CProfileSet&)>& stopHook() const { return m_stopHook; }
    // Sees every channel's traces as the storing pass takes them from the ring,
    // before they are stored: (channel, traces, count, traces stored before them).
    using TraceTap = std::function<void(int, const CTrace*, int, int)>;
    void setTraceTap(TraceTap f) { m_traceTap = std::move(f); }
    // Called after every storing pass, once its traces are on disk.
    void setStoredHook(std::function<void()> f) { m_storedHook = std::move(f); }
    const std::function<void()>& storedHook() const { return m_storedHook; }

    // ---- link
    bool connected() const;
    // Connect (F2, link options; reopen for the automatic connect): the
    // repetition rate and command 23 follow a success.
    bool ConnectUnit(bool reopen);
    // Link supervision, every 100 ms.
    void LinkTick();
    bool autoConnectPending() const { return m_autoConnect; }

    // ---- measurement sequences (user-interface thread)
    // F3. `name` replaces the next free profile name when not empty.
    bool OnStart(const std::string& name = {});
    bool RemoteStart();
    // F5 (also the remote stop). False when the stop was cancelled.
    bool OnStop();
    void Restart();
    void KeyboardTrigger();
    // Every 400 ms while measuring.
    void StoringPass();
    void HandleMessage(int id, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    void AddMarker(int key);
    // Opens a stored profile (any channel's .rd3 or .rad) for viewing: its
    // channel files, markers and trigger source. 0, or 5 after "Open Files
    // Error"; -1 while measuring.
    // Opening a profile whose headers disagree with its trace files asks
    // before repairing it (a profile this program was measuring when it
    // crashed is repaired after telling the operator).
    int OpenStoredProfile(const std::string& path);
    // "The header says N traces, the files hold M whole traces. Repair the
    // header?" for the open set, empty when its files agree.
    static std::string RepairQuestion(const CProfileSet& set);
    // Settings key of the profile being measured; set from its start to its stop.
    static constexpr const char* kMeasuringKey = "Measuring profile";

    // ---- state
    bool measuring() const { return m_measuring.load(); }
    bool starting() const { return m_starting; }
    bool stopping() const { return m_stopping.load(); }
    bool remoteStartActive() const { return m_remoteStartActive; }
    int lastError() const { return m_lastError; }
    std::string lastErrorText() const { return m_lastErrorText; }
    // Traces per channel beyond which the storing pass keeps nothing (0: no limit).
    void setTraceLimit(int n) { m_traceLimit = n; }
    // A marker of key 1 at every N-th trace of channel 0's file (0: none);
    // from the next start on.
    void setMarkerEvery(int n) { m_markerEvery = n > 0 ? n : 0; }
    bool traceLimitReached() const;
    AcquisitionStats stats() const;
    CProfileSet& profiles() { return m_profiles; }
    const CProfileSet& profiles() const { return m_profiles; }
    MarkerTable& markers() { return m_markers; }
    RemotePanel& panel() { return m_panel; }
    AcquisitionShared& shared() { return m_shared; }
    std::int32_t traceCounter();
    std::string profileName() const { return m_profileName; }
    std::string measurementPaneText() const { return m_paneText; }
    double workloadQuotient() const { return m_workloadQuotient; }
    // How the last stop placed the profile's end: no position source, the
    // position read standing still, the end computed from the wheel, or (when
    // that could not be computed) the receiver's last position.
    enum class EndPosition { None, Measured, Computed, LastFix };
    EndPosition endPosition() const { return m_endPosition; }
    // Slots of every channel's trace ring for the last start.
    int traceRingSlots() const { return m_ringSlots; }

    // The export folder of the current project (ExportFolderOf).
    std::string exportFolder() const;
    // Filler traces to store before a trace whose position counter is
    // `position`, when `stored` traces are in the file: one for every whole
    // trace interval the unit moved past without a trace.
    static int FillerTracesBefore(std::int64_t position, std::uint32_t countsPerTrace, int stored);
    // Why a start with these parameters would measure nonsense (a distance
    // trigger on a wheel without calibration or direction); empty when it would not.
    static std::string UncalibratedWheelText(const ParameterFile& pf);
    // Next free profile name in `folder` for a project name (empty: "Profile_").
    static std::string NextProfileName(const std::string& folder, const std::string& projectName);

private:
    bool startSequence(bool remote, const std::string& requestedName);
    bool StartAcquisition();
    void abortMeasurement();
    void undoStart();
    void endErrorReport();
    void measurementError(const std::string& text, int code, bool withBeep);
    int prepareGroup();
    void closePositionOutputs(bool deleteFiles);
    // Every channel's header; the failure text for the operator, or empty.
    std::string writeHeaders();
    // The profile being measured, kept in the settings until its stop.
    void rememberMeasuring(const std::string& channelZero);
    void offerRepair(const std::string& path);
    void drainRing();
    void markEvery();
    void reactToPanel(std::uint16_t flags);
    void alert(const std::string& text, bool panelCalls = true);
    double traceInterval() const;
    int channelZeroStored() const;

    SessionContext& m_context;
    KV_Ethernet& m_link;
    MeasurementUi& m_ui;
    MessagePoster& m_poster;
    MeasurementView* m_view;
    PositionSource* m_positions;
    NullPositionSource m_noPositions;
    std::function<void()> m_parametersDialog;
    std::function<void(CProfileSet&)> m_stopHook;
    std::function<void()> m_storedHook;
    std::function<void()> m_startPreparation;
    TraceTap m_traceTap;

    AcquisitionShared m_shared;
    CProfileSet m_profiles;
    ProjectFile m_project;
    MarkerTable m_markers;
    RemotePanel m_panel;
    std::atomic<bool> m_measuring{false};
    std::atomic<bool> m_stopping{false};
    CAcquisitionThread m_thread;
    AcquisitionParams m_params;

    bool m_starting = false;
    bool m_remoteStartActive = false;
    bool m_autoConnect = true;
    int m_ticks = 0;
    int m_traceLimit = 0;
    int m_ringSlots = 0;
    int m_storingPasses = 0;
    std::uint64_t m_surplus = 0;
    std::uint64_t m_fillerStored = 0;
    std::uint64_t m_unplaced = 0;
    bool m_streamEnded = true;
    int m_markerEvery = 0;
    std::int64_t m_nextEveryMarker = 0;
    std::vector<CTrace> m_storeBatch; // traces taken from a ring, written without its lock
    int m_lastError = 0;
    std::string m_lastErrorText;
    int m_errorsReported = 0;
    std::string m_profileName;
    std::string m_paneText;
    double m_workloadQuotient = 0.0;
    EndPosition m_endPosition = EndPosition::None;
    std::uint64_t m_workloadSum = 0;
    std::uint32_t m_workloadCount = 0;
    std::chrono::steady_clock::time_point m_lastCountersShown{}, m_lastWorkloadShown{};
    FrameReceiver::Counters m_receiveAtStart;
    std::uint64_t m_badLengthAtStart = 0;
    std::uint64_t m_kernelDropsAtStart = 0;
};
