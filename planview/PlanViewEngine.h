#pragma once
// The work behind the Plan View window, on a thread of its own so the window
// stays responsive: recomputing the whole survey when the time window changes
// (cancelling a recompute that is overtaken), and following the profile being
// measured: after every storing pass it reads the traces and positions that
// reached the disk since the last time and adds them to the mosaic. The
// window takes snapshots; `changed` is called on the worker thread.

#include "ArrayGeometry.h"
#include "ProfileSlicer.h"
#include "SliceColours.h"
#include "SurveySlice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CProfileSet;

struct PlanViewSnapshot {
    SliceRaster raster;
    PlanCrs crs;
    SliceScale scale;
    std::vector<SliceSwath> swaths;
    bool arrayKnown = false; // the measured array's place
    PlanPoint array;
    double heading = 0.0;
    std::string message; // why the mosaic is empty, or what was left out
    long long traceValues = 0;
    int generation = 0; // counts recomputes and live additions
};

class PlanViewEngine {
public:
    PlanViewEngine();
    ~PlanViewEngine();
    PlanViewEngine(const PlanViewEngine&) = delete;
    PlanViewEngine& operator=(const PlanViewEngine&) = delete;

    // Called on the worker thread after every change of the snapshot.
    void setChangedHandler(std::function<void()> f);

    // The stored profiles (channel files) and how to slice them; recomputes.
    void setSurvey(std::vector<std::string> channelFiles, const SliceSettings& settings,
                   const ArrayGeometrySettings& geometry);
    // A new time window; recomputes, cancelling the recompute under way.
    void setWindow(const SliceWindow& window);
    SliceWindow window() const;

    // The profile being measured (any channel file), or empty when none is.
    // Its traces are followed by storedPass(); when it ends it joins the survey.
    // `receiver`: a GPS or total station places it, so it waits for the first
    // fix on a trace rather than being laid out by the wheel meanwhile.
    void setLiveProfile(const std::string& channelFile, bool receiver = false);
    // The storing pass has written more traces.
    void storedPass();

    // Recompute progress 0..1, and whether one is under way.
    double progress() const { return m_progress.load(); }
    bool busy() const { return m_busy.load(); }
    PlanViewSnapshot snapshot() const;
    // Blocks until the queued work is done (tests, and before a screenshot).
    void waitIdle();

private:
    struct Live;
    void run();
    void recompute();
    void followLive();
    void readLive();
    void endLive();
    void publish();
    void publishLive();

    mutable std::mutex m_lock; // everything below that the window reads or sets
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<std::string> m_files;
    SliceSettings m_settings;
    ArrayGeometrySettings m_geometry;
    SliceWindow m_window {0.0, 5.0, SliceMeasure::MeanAbsolute};
    std::string m_liveFile;
    bool m_liveReceiver = false;
    bool m_recomputeWanted = false;
    bool m_liveWanted = false;
    bool m_stop = false;
    bool m_working = false;
    std::function<void()> m_changed;
    PlanViewSnapshot m_snapshot;

    // Worker thread only.
    std::unique_ptr<SliceMosaic> m_mosaic;
    PlanCrs m_crs;
    std::vector<SliceSwath> m_swaths;
    std::string m_message;
    long long m_values = 0;
    std::unique_ptr<Live> m_live;
    std::chrono::steady_clock::time_point m_nextLivePublish {};
    bool m_liveDirty = false; // followed traces not yet in a snapshot

    std::atomic<double> m_progress {0.0};
    std::atomic<bool> m_busy {false};
    std::atomic<bool> m_cancel {false};
    std::thread m_thread;
};
