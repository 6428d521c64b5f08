#include "KV_Ethernet.h"

#include <algorithm>
#include <chrono>
#include <cstring>

using namespace std::chrono_literals;

namespace {
// Announces a thread that wants the capture lock, so the receive loop lets it in.
struct CaptureClaim {
    std::atomic<int>& n;
    explicit CaptureClaim(std::atomic<int>& c) : n(c) { n.fetch_add(1); }
    ~CaptureClaim() { n.fetch_sub(1); }
};
void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
} // namespace

KV_Ethernet::KV_Ethernet(std::uint32_t ringWords)
    : m_ring(ringWords), m_receiver(m_ring, m_replies, m_status, m_addresses)
{
}

KV_Ethernet::~KV_Ethernet()
{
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

void KV_Ethernet::setIfaceIndex(int i) { setIfaceChoice(i, {}); }

void KV_Ethernet::setIfaceChoice(int index, std::string name)
{
    std::lock_guard lock(m_adapterListMutex);
    m_ifaceIndex = index;
    m_ifaceName = std::move(name);
}

std::uint64_t KV_Ethernet::kernelDrops() const
{
    const auto dev = device();
    return dev ? dev->kernelDrops() : 0;
}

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
    CaptureClaim claim(m_captureWaiters);
    std::lock_guard lock(m_captureMutex);
    setDevice(nullptr);
}

void KV_Ethernet::message(const std::string& text)
{
    if (m_ui)
        m_ui->message(text, "", OperatorUi::Icon::None);
}

int KV_Ethernet::OpenAdapter(bool reopen)
{
    {
        CaptureClaim claim(m_captureWaiters);
        std::lock_guard lock(m_captureMutex);
        if (device()) {
            if (!reopen)
                return OpenOk;
            setDevice(nullptr);
        }
    }
    AdapterListing listing;
    if (m_provider) {
        listing = m_provider->listAdapters();
    } else {
        listing.failed = true;
        listing.error = "no adapter source";
    }
    if (listing.failed)
        listing.adapters.clear();
    AdapterInfo chosen;
    {
        std::lock_guard lock(m_adapterListMutex);
        m_adapters = listing.adapters;
        const int count = int(listing.adapters.size());
        if (count > 0) {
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
        std::lock_guard lock(m_frameMutex);
        m_frame.setSource(chosen.address);
    }
    m_addresses.setAdapter(chosen.address);
    {
        CaptureClaim claim(m_captureWaiters);
        std::lock_guard lock(m_captureMutex);
        std::string error;
        std::unique_ptr<FrameDevice> dev = m_provider->open(chosen, error);
        if (!dev) {
            message(error.empty() ? "Unable to open the adapter!" : "Unable to open the adapter!\n" + error);
            return OpenFailed;
        }
        setDevice(std::shared_ptr<FrameDevice>(std::move(dev)));
    }
    if (!m_thread.joinable()) {
        ClearAll();
        startReceiveThread();
    }
    sleepMs(200);
    return OpenOk;
}

void KV_Ethernet::attachDevice(std::unique_ptr<FrameDevice> dev)
{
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
            if (auto dev = device()) {
                const std::uint8_t* data = nullptr;
                rc = dev->receive(data, length);
                if (rc == 1) {
                    length = std::min(length, frame.size());
                    std::memcpy(frame.data(), data, length);
                }
            }
        }
        if (rc == 0)
            continue;
        if (rc < 0) {
            for (int i = 0; i < 50 && m_run.load(std::memory_order_relaxed); ++i)
                sleepMs(10);
            continue;
        }
        m_receiver.process(frame.data(), length);
    }
}

// ---------------------------------------------------------------- commands

int KV_Ethernet::Send(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3,
                      std::uint32_t p4, std::uint32_t p5)
{
    auto dev = device();
    if (!dev)
        return SendNoCapture;
    std::array<std::uint8_t, kv::kCommandFrameSize> bytes;
    {
        std::lock_guard lock(m_frameMutex);
        ++m_sequence;
        if (code == kv::CmdDiscover)
            m_addresses.setDestination(kv::kBroadcast);
        m_frame.setDestination(m_addresses.destination());
        m_frame.fill(m_sequence, code, p0, p1, p2, p3, p4, p5);
        bytes = m_frame.bytes();
    }
    const bool ok = dev->send(bytes.data(), bytes.size());
    sleepMs(1);
    return ok ? 0 : SendRefused;
}

int KV_Ethernet::SendNoWait(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3)
{
    int rc;
    {
        std::lock_guard lock(m_commandMutex);
        rc = Send(code, p0, p1, p2, p3);
    }
    sleepMs(5);
    return rc;
}

int KV_Ethernet::Command(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3,
                         std::uint32_t p4, std::uint32_t p5, int budget)
{
    return exchange(nullptr, code, p0, p1, p2, p3, p4, p5, budget);
}

int KV_Ethernet::CommandReply(ReplyEntry& reply, int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2,
                              std::uint32_t p3)
{
    return exchange(&reply, code, p0, p1, p2, p3, 0, 0, 0);
}

int KV_Ethernet::exchange(ReplyEntry* reply, int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2,
                          std::uint32_t p3, std::uint32_t p4, std::uint32_t p5, int budget)
{
    std::lock_guard lock(m_commandMutex);
    const int rc = Send(code, p0, p1, p2, p3, p4, p5);
    if (rc < 0)
        return rc - 100;
    std::uint16_t sent;
    {
        std::lock_guard f(m_frameMutex);
        sent = m_sequence;
    }
    if (budget <= 0)
        budget = pollBudget;
    int empty = 0;
    for (;;) {
        ReplyEntry e;
        if (m_replies.take(e)) {
            if (e.sequence == sent) {
                if (reply)
                    *reply = e;
                return 0;
            }
            continue; // an answer to an older command
        }
        if (empty >= budget)
            return CmdNoReply;
        ++empty;
        sleepMs(5);
    }
}

int KV_Ethernet::Connect(bool reopen)
{
    if (OpenAdapter(reopen) != OpenOk) {
        m_connected = false;
        return 0;
    }
    m_ring.Clear();
    if (reopen)
        Command(kv::CmdStop, kv::kConfigTag);
    if (Discover() != 0 || LinkCheck() != 0) {
        m_connected = false;
        return 0;
    }
    m_connected = true;
    return 1;
}

int KV_Ethernet::Discover() { return Command(kv::CmdDiscover); }
int KV_Ethernet::LinkCheck() { return Command(kv::CmdLinkCheck); }
int KV_Ethernet::KeepAlive() { return SendNoWait(kv::CmdKeepAlive); }

int KV_Ethernet::Configure(const ParameterSet& s, bool simulationMode)
{
    using namespace kv;
    int rc = Command(CmdMode100, 0, simulationMode ? 2 : 0, 1);
    if (rc == 0)
        rc = Command(CmdSamples, kConfigTag, s.samples);
    if (rc == 0)
        rc = Command(CmdFrequencySteps, kConfigTag, suppressFrequencySteps ? 0u : s.frequencySteps);
    if (rc == 0)
        rc = Command(CmdStacks, kConfigTag, std::uint32_t(stackExponent(s.stacks)) & 0xFF);
    if (rc == 0)
        rc = Command(CmdSignalPosition, kConfigTag, s.signalPosition);
    return rc;
}

int KV_Ethernet::SetTrigger(int letter) { return Command(kv::CmdTrigger, kv::kConfigTag, std::uint32_t(letter), 16); }
int KV_Ethernet::SetCountsPerTrace(std::uint32_t c) { return Command(kv::CmdCountsPerTrace, kv::kConfigTag, c); }
int KV_Ethernet::SetModes(bool bidir, bool missed) { return Command(kv::CmdModes, kv::kConfigTag, bidir, missed); }
int KV_Ethernet::SetDirection(int d) { return Command(kv::CmdDirection, kv::kConfigTag, std::uint32_t(d)); }
int KV_Ethernet::Prepare9(std::uint16_t p0, std::uint32_t p1, std::uint32_t p2) { return Command(kv::CmdPrepare9, p0, p1, p2); }
int KV_Ethernet::Prepare10() { return Command(kv::CmdPrepare10, 0, 1, 0); }
int KV_Ethernet::Prepare25() { return Command(kv::CmdPrepare25, 0, 1, 0); }

int KV_Ethernet::StartAcquisition()
{
    ClearAll();
    return Command(kv::CmdStart, kv::kConfigTag);
}

int KV_Ethernet::StopAcquisition() { return Command(kv::CmdStop, kv::kConfigTag); }

int KV_Ethernet::SingleTrace(int stacks, int channels)
{
    ClearAll();
    const long polls = std::max(1L, long(stacks) * channels * 4);
    return Command(kv::CmdSingleTrace, kv::kConfigTag, 0, 0, 0, 0, 0, int(std::min(polls, 1000000L)));
}

int KV_Ethernet::Beeper(std::uint32_t v) { return Command(kv::CmdBeeper, kv::kConfigTag, v); }
int KV_Ethernet::AfterConnect() { return Command(kv::CmdAfterConnect, 0); }
int KV_Ethernet::PanelLamps(std::uint32_t mask, std::uint32_t state, std::uint32_t mode)
{
    return Command(kv::CmdPanelLamps, 0, mask, state, mode);
}
int KV_Ethernet::SendRepRate() { return Command(kv::CmdRepRate, 0, repRate); }
int KV_Ethernet::RemoteStartAnswer(std::uint32_t a, std::uint32_t b) { return Command(kv::CmdRemoteStart, 0, a, b); }

int KV_Ethernet::ReadPanelFlags(std::uint16_t& flags)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdPanelFlags, 0);
    if (rc == 0)
        flags = r.value16();
    return rc;
}

int KV_Ethernet::ReadCounter(std::uint16_t index, std::uint32_t& value)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdCounter, index);
    if (rc == 0)
        value = r.value32();
    return rc;
}

int KV_Ethernet::ReadTimeCounter(std::uint32_t& value)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdTimeCounter, 0);
    if (rc == 0)
        value = r.value32();
    return rc;
}

int KV_Ethernet::ReadFirmwareVersion(std::uint32_t& value)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdFirmware, 0, 1);
    if (rc == 0)
        value = r.value32();
    return rc;
}

int KV_Ethernet::ReadTimeBase(double& value)
{
    ReplyEntry r;
    const int rc = CommandReply(r, kv::CmdTimeBase, kv::kConfigTag);
    if (rc == 0)
        value = r.valueDouble();
    return rc;
}

std::optional<double> KV_Ethernet::queryTimeBase()
{
    if (!isConnected())
        return std::nullopt;
    double v = 0;
    if (ReadTimeBase(v) != 0)
        return std::nullopt;
    return v;
}

// ---------------------------------------------------------------- queues

int KV_Ethernet::TakeReply() { return m_replies.take(m_lastReply) ? 0 : 1; }
int KV_Ethernet::TakeStatus() { return m_status.take(m_lastStatus) ? 1 : 0; }

void KV_Ethernet::ClearAll()
{
    m_ring.Clear();
    m_replies.clear();
    m_status.clear();
}
