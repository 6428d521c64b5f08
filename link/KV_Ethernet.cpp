// Choosing and opening the adapter, and the receive thread that reads the
// capture and sorts the unit's frames.
#include "KV_Ethernet.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace std::chrono_literals;

namespace {
// Announces a thread that wants the capture lock, so the receive loop lets it in.
struct CaptureClaim {
    std::atomic<int>& n;
    // The count stays raised for the claim's whole lifetime. While it is above zero, the receive
    // loop sleeps 1 ms before each pass, so a claimant that then waits on m_captureMutex gets a
    // chance to take it.
    explicit CaptureClaim(std::atomic<int>& c) : n(c) { n.fetch_add(1); }
    ~CaptureClaim() { n.fetch_sub(1); }
};
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

// m_ring, m_replies, m_status and m_addresses are declared before m_receiver, so they are already
// built when the receiver is bound to them. The ring is sized by ringWords.
KV_Ethernet::KV_Ethernet(std::uint32_t ringWords)
    : m_ring(ringWords), m_receiver(m_ring, m_replies, m_status, m_addresses)
{
}

KV_Ethernet::~KV_Ethernet()
{
    // Clearing m_run ends the receive loop after its current device wait or 10 ms back-off step.
    // The thread is joined before the capture is closed and before the members it reads are
    // destroyed.
    m_run = false;
    if (m_thread.joinable())
        m_thread.join();
    CloseCapture();
}

// ---------------------------------------------------------------- adapters

std::vector<std::string> KV_Ethernet::adapterList() const
{
    std::lock_guard lock(m_adapterListMutex);
    std::vector<std::string> out;
    for (const auto& a : m_adapters)
        out.push_back(a.description);
    return out;
}

// Returns a copy taken under the list lock, so a caller can iterate it while OpenAdapter replaces
// the list.
std::vector<AdapterInfo> KV_Ethernet::adapters() const
{
    std::lock_guard lock(m_adapterListMutex);
    return m_adapters;
}

std::vector<std::string> KV_Ethernet::adapterRows() const
{
    std::lock_guard lock(m_adapterListMutex);
    std::vector<std::string> out;
    for (const auto& a : m_adapters)
        out.push_back(adapterRowText(a));
    return out;
}

int KV_Ethernet::ifaceIndex() const
{
    std::lock_guard lock(m_adapterListMutex);
    return m_ifaceIndex;
}

std::string KV_Ethernet::ifaceName() const
{
    std::lock_guard lock(m_adapterListMutex);
    return m_ifaceName;
}

// An empty name makes the next OpenAdapter choose by index, because a stored name is only matched
// when it is non-empty.
void KV_Ethernet::setIfaceIndex(int i) { setIfaceChoice(i, {}); }

void KV_Ethernet::setIfaceChoice(int index, std::string name)
{
    std::lock_guard lock(m_adapterListMutex);
    m_ifaceIndex = index;
    m_ifaceName = std::move(name);
}

std::uint64_t KV_Ethernet::kernelDrops() const
{
    // The local shared pointer keeps the device alive for this call, even if the capture is closed
    // meanwhile.
    const auto dev = device();
    return dev ? dev->kernelDrops() : 0;
}

// Returns a copy taken under m_deviceMutex. Holders keep the device alive after setDevice replaces
// it, and the device is destroyed only when the last copy goes.
std::shared_ptr<FrameDevice> KV_Ethernet::device() const
{
    std::lock_guard lock(m_deviceMutex);
    return m_device;
}

void KV_Ethernet::setDevice(std::shared_ptr<FrameDevice> d)
{
    std::lock_guard lock(m_deviceMutex);
    m_device = std::move(d);
}

bool KV_Ethernet::hasCapture() const { return device() != nullptr; }

void KV_Ethernet::CloseCapture()
{
    // The claim makes the receive loop step aside, so the close is not starved by a loop that
    // keeps retaking the capture lock.
    CaptureClaim claim(m_captureWaiters);
    std::lock_guard lock(m_captureMutex);
    // Done under m_captureMutex, so it never lands between a receive and the copy of that frame.
    setDevice(nullptr);
}

void KV_Ethernet::message(const std::string& text)
{
    // Without an operator UI the text is dropped; the caller still gets the result code.
    if (m_ui)
        m_ui->message(text, "", OperatorUi::Icon::None);
}

int KV_Ethernet::OpenAdapter(bool reopen)
{
    {
        CaptureClaim claim(m_captureWaiters);
        // With reopen false an open capture is kept and OpenOk is returned at once. With reopen
        // true the capture is dropped before the adapters are listed again.
        std::lock_guard lock(m_captureMutex);
        if (device()) {
            if (!reopen)
                return OpenOk;
            setDevice(nullptr);
        }
    }
    AdapterListing listing;
    // A missing provider is treated as a failed listing. The method then returns OpenNoAdapter
    // before m_provider->open is reached.
    if (m_provider) {
        listing = m_provider->listAdapters();
    } else {
        listing.failed = true;
        listing.error = "no adapter source";
    }
    // A failed listing also empties the stored list, so adapterList() shows nothing afterwards.
    if (listing.failed)
        listing.adapters.clear();
    AdapterInfo chosen;
    {
        std::lock_guard lock(m_adapterListMutex);
        m_adapters = listing.adapters;
        const int count = int(listing.adapters.size());
        if (count > 0) {
            // A stored name that is still listed wins over the index. Example with three adapters
            // and an unknown name: index 5 becomes 2 and index -1 becomes 0. The chosen entry's
            // name is stored, so the next open finds the same adapter even if the list order
            // changes.
            const auto byName = std::find_if(listing.adapters.begin(), listing.adapters.end(),
                                             [this](const AdapterInfo& a) { return a.name == m_ifaceName; });
            if (!m_ifaceName.empty() && byName != listing.adapters.end())
                m_ifaceIndex = int(byName - listing.adapters.begin());
            else // beyond the list: the last; nothing selected (-1): the first
                m_ifaceIndex = std::max(std::min(m_ifaceIndex, count - 1), 0);
            chosen = listing.adapters[std::size_t(m_ifaceIndex)];
            m_ifaceName = chosen.name;
        }
    }
    // The messages are shown after the list lock is released.
    if (listing.failed) {
        message(listing.error.empty() ? "The network adapters cannot be listed."
                                      : "The network adapters cannot be listed.\n" + listing.error);
        return OpenNoAdapter;
    }
    if (listing.adapters.empty()) {
        message("No adapter information exists for the local computer");
        return OpenNoAdapter;
    }
    {
        // The outgoing source address and the address that received frames must carry are both set
        // from the chosen adapter before its capture opens.
        std::lock_guard lock(m_frameMutex);
        m_frame.setSource(chosen.address);
    }
    m_addresses.setAdapter(chosen.address);
    {
        CaptureClaim claim(m_captureWaiters);
        std::lock_guard lock(m_captureMutex);
        std::string error;
        // If opening fails, no capture is left, because any earlier one was dropped in the first
        // block.
        std::unique_ptr<FrameDevice> dev = m_provider->open(chosen, error);
        if (!dev) {
            message(error.empty() ? "Unable to open the adapter!" : "Unable to open the adapter!\n" + error);
            return OpenFailed;
        }
        setDevice(std::shared_ptr<FrameDevice>(std::move(dev)));
    }
    // The thread is started only once and survives reopens; it picks up the new device through
    // device() on its next pass. The queues are cleared only on that first start.
    if (!m_thread.joinable()) {
        ClearAll();
        startReceiveThread();
    }
    // The pause follows every fresh open, so callers such as Connect send their first command only
    // after it.
    sleepMs(200);
    return OpenOk;
}

void KV_Ethernet::attachDevice(std::unique_ptr<FrameDevice> dev)
{
    // dev must be non-null. Its address is read before ownership moves into the shared pointer.
    // Unlike OpenAdapter, an existing capture is replaced without a reopen check, and no pause
    // follows.
    const MacAddress a = dev->hardwareAddress();
    {
        std::lock_guard lock(m_frameMutex);
        m_frame.setSource(a);
    }
    m_addresses.setAdapter(a);
    {
        CaptureClaim claim(m_captureWaiters);
        std::lock_guard lock(m_captureMutex);
        setDevice(std::shared_ptr<FrameDevice>(std::move(dev)));
    }
    if (!m_thread.joinable()) {
        ClearAll();
        startReceiveThread();
    }
}

// ---------------------------------------------------------------- receive thread

void KV_Ethernet::startReceiveThread()
{
    // The receiver is reset before m_run is set and the thread is created, so the new thread never
    // sees counters or state from an earlier run.
    m_receiver.reset();
    m_run = true;
    m_thread = std::thread(&KV_Ethernet::receiveLoop, this);
}

void KV_Ethernet::receiveLoop()
{
    // The frame is copied out under the capture lock: a reopen may close the
    // capture, and with it the buffer the frame lives in, at any time after.
    std::vector<std::uint8_t> frame(kv::kMaxFrameSize);
    while (m_run.load(std::memory_order_relaxed)) {
        // Only step aside when open or close waits for the capture: a yield on
        // every frame lets the kernel buffer overflow on a busy machine.
        if (m_captureWaiters.load(std::memory_order_relaxed) > 0)
            sleepMs(1);
        int rc = -1;
        std::size_t length = 0;
        {
            std::lock_guard lock(m_captureMutex);
            // A null device (closed or not yet opened) leaves rc at -1, so the loop backs off
            // exactly as it does after an error.
            if (auto dev = device()) {
                const std::uint8_t* data = nullptr;
                // rc is 1 for a frame, 0 when nothing arrived within the wait, and negative on an
                // error. data points into the device's own buffer.
                rc = dev->receive(data, length);
                if (rc == 1) {
                    // Frames longer than kMaxFrameSize are cut to that size rather than
                    // overrunning the copy buffer.
                    length = std::min(length, frame.size());
                    std::memcpy(frame.data(), data, length);
                }
            }
        }
        if (rc == 0)
            continue;
        if (rc < 0) {
            // After an error or with no capture, the loop waits up to 500 ms in 10 ms steps. It
            // checks m_run at each step, so shutdown is not held back.
            for (int i = 0; i < 50 && m_run.load(std::memory_order_relaxed); ++i)
                sleepMs(10);
            continue;
        }
        // Sorting runs outside the capture lock, so open and close never wait on the receiver.
        m_receiver.process(frame.data(), length);
    }
}
