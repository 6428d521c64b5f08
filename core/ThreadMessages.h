#pragma once
// Messages that worker threads (and the link supervision) post to the
// user-interface thread. Worker threads never touch a window: they post one of
// these and the front end hands it back to CDELVA_Doc::HandleMessage on its
// own thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace msg {
enum : int {
    Workload = 0x8069,       // workload value changed
    Counters = 0x806B,       // trace/distance counters changed
    GpsPosition = 0x806C,    // positioning pane (wParam fix quality)
    RemoteStart = 0x8074,    // panel start button
    RemoteStop = 0x8075,     // stop flag in the data stream
    RemoteMarker = 0x8076,   // marker flag in the data stream
    CloseAlerts = 0x8077,    // ends an open waiting or question alert
    FirmwareTooOld = 0x8079, // firmware below the remote-control minimum
};
} // namespace msg

struct ThreadMessage {
    int id = 0;
    std::intptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class MessagePoster {
public:
    virtual ~MessagePoster() = default;
    // Any thread; never blocks for long.
    virtual void post(int id, std::intptr_t wParam = 0, std::intptr_t lParam = 0) = 0;
};

// A queue the owner drains on its own thread (the command line, tests).
class QueuedPoster final : public MessagePoster {
public:
    void post(int id, std::intptr_t wParam = 0, std::intptr_t lParam = 0) override
    {
        {
            std::lock_guard lock(m_mutex);
            // Counters and workload arrive at trace rate; one waiting copy of each is enough.
            if ((id == msg::Counters || id == msg::Workload) && pendingLocked(id))
                return;
            m_queue.push_back({id, wParam, lParam});
        }
        m_cv.notify_one();
    }
    // Takes the oldest message; false when none arrived within timeoutMs.
    bool take(ThreadMessage& out, int timeoutMs = 0)
    {
        std::unique_lock lock(m_mutex);
        if (timeoutMs > 0)
            m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); });
        if (m_queue.empty())
            return false;
        out = m_queue.front();
        m_queue.pop_front();
        return true;
    }

private:
    bool pendingLocked(int id) const
    {
        for (const auto& m : m_queue)
            if (m.id == id)
                return true;
        return false;
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<ThreadMessage> m_queue;
};
