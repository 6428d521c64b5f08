#pragma once
// The acquisition thread: turns the data messages of the sample ring into
// traces in the channels' trace rings, keeps the counters, attaches the
// trace-number information in missed-traces mode, logs the unit's position
// counters and posts the thread messages. One runs per running profile.

#include "AcquisitionShared.h"

#include <atomic>
#include <cstdint>
#include <thread>

class CProfileSet;
class KV_Ethernet;
class MessagePoster;
class PositionSource;

struct AcquisitionParams {
    int triggerSource = 0;     // 0 distance, 1 time, 2 keyboard
    std::uint32_t countsPerTrace = 1;
    int traceDirection = 1;
    bool missedTraces = false;
    bool remoteControl = false;
    int channels = 1;
};

class CAcquisitionThread {
public:
    // Pass results beyond 0 (continue) and −1 (no data).
    enum { ResultNoData = -1, ResultIncomplete = 10, ResultTraceLength = 11, ResultSkip = 12 };

    CAcquisitionThread(KV_Ethernet& link, CProfileSet& profiles, AcquisitionShared& shared, MessagePoster& poster,
                       PositionSource* positions, const std::atomic<bool>& measuring,
                       const std::atomic<bool>& stopping);
    ~CAcquisitionThread();
    CAcquisitionThread(const CAcquisitionThread&) = delete;
    CAcquisitionThread& operator=(const CAcquisitionThread&) = delete;

    // Not while running.
    void setPositionSource(PositionSource* p) { m_positions = p; }
    void start(const AcquisitionParams& params);
    // Waits for the thread to end (it ends once measuring is cleared).
    void join();
    bool running() const { return m_thread.joinable(); }

    // One pass on the caller's thread (the thread runs these; tests too).
    int pass();
    // The keyboard trace: one trace group on demand. 0 done, 1 the unit did
    // not answer, −5 a broken message, and 0 also when the trigger was busy.
    int keyboardTrace(int stacks);

private:
    void run();
    int passKeyboard();
    int passStream();
    int onTrace(std::uint32_t pos, std::uint32_t length, int channel);
    void onTraceNumber(std::uint32_t pos, std::uint32_t length);
    std::int32_t tracesFromWheel(std::uint32_t counter) const;
    std::uint32_t value32(std::uint32_t pos, int i) const;
    void logCounters(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e);

    KV_Ethernet& m_link;
    CProfileSet& m_profiles;
    AcquisitionShared& m_shared;
    MessagePoster& m_poster;
    PositionSource* m_positions;
    const std::atomic<bool>& m_measuring;
    const std::atomic<bool>& m_stopping;
    AcquisitionParams m_p;
    std::thread m_thread;
    std::timed_mutex m_trigger; // the keyboard trace's trigger event
    // Pass values h, t, m, o.
    std::int32_t m_h = 0, m_m = 0, m_o = 0;
    std::uint32_t m_t = 0;
    // Trace-number messages since channel 0's last trace (missed-traces mode).
    int m_numbersSinceChannel0 = 0;
};
