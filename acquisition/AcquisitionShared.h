#pragma once
// What the acquisition thread and the user-interface thread share while a
// profile runs: the application locks, the counters, the pending trace-number
// table, the thread's result and the loss counters. Readers copy under the
// lock and work on the copy.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

struct PendingTraceNumber {
    std::int32_t traceNumber = 0; // 0 = free
    std::int32_t positionA = 0;
    std::int32_t positionB = 0;
    std::int16_t remaining = 0;
};

struct AcquisitionShared {
    static constexpr int kPendingEntries = 500;

    // Lock order: buffer before window; the acquisition thread takes the
    // counter, workload and buffer locks one at a time, never together.
    std::mutex bufferLock;   // every channel's trace ring and the pending table
    std::mutex counterLock;  // trace counter N; the keyboard trace exchange
    std::mutex workloadLock; // workload value
    std::mutex linkLock;     // connect and link check
    std::mutex windowLock;   // every channel's recent traces
    std::mutex panelLock;    // remote-control panel words
    std::mutex markerLock;   // marker insertion

    // Guarded by counterLock.
    std::int32_t traceCounter = 0; // N
    // Guarded by workloadLock.
    std::uint16_t workload = 0;
    // Acquisition thread only.
    std::uint32_t lastDistanceCounter = 0;
    std::uint32_t lastLoggedTime = 0;
    // Guarded by bufferLock.
    std::uint32_t traceNumberCounter = 2;
    std::array<PendingTraceNumber, kPendingEntries> pending{};
    int pendingUsed = 0;

    // Set by the thread when it ends, read by the storing routine.
    std::atomic<bool> noData{false};
    std::atomic<int> errorCode{0};

    // Losses between the ring and the files.
    std::atomic<std::uint64_t> droppedTraces{0};   // a trace ring was full
    std::atomic<std::uint64_t> ignoredMessages{0}; // traces of channels beyond the count
    std::atomic<std::uint64_t> pendingOverflow{0}; // trace-number info with no free entry
    std::atomic<std::uint64_t> lostTraceNumbers{0}; // trace-number messages that never came

    void clearPending()
    {
        pending.fill({});
        pendingUsed = 0;
    }
};
