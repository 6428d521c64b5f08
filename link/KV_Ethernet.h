#pragma once
// The link to the control unit: builds and sends the command frames, runs the
// receive thread that sorts the unit's frames into the sample ring, the reply
// queue and the status queue, and offers the blocking command operations.

#include "AdapterProvider.h"
#include "CommandFrame.h"
#include "FrameReceiver.h"
#include "LinkAddresses.h"
#include "ReplyQueue.h"
#include "SampleRing.h"
#include "StatusQueue.h"

#include "OperatorUi.h"
#include "ParameterFile.h"
#include "UnitCommander.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class KV_Ethernet final : public UnitCommander, public TimeBaseSource {
public:
    // Results of OpenAdapter.
    enum { OpenOk = 0, OpenNoAdapter = 2, OpenFailed = 3 };
    // Results of Send / Command.
    enum { SendNoCapture = -3, SendRefused = -2, CmdNoReply = 1, CmdNoCapture = -103, CmdNotSent = -102 };
    static constexpr int kDefaultPollBudget = 20;
    static constexpr std::uint32_t kDefaultRepRate = 208;

    explicit KV_Ethernet(std::uint32_t ringWords = SampleRing::kDefaultSize);
    ~KV_Ethernet() override;
    KV_Ethernet(const KV_Ethernet&) = delete;
    KV_Ethernet& operator=(const KV_Ethernet&) = delete;

    // ---- set-up (not owned)
    void setAdapterProvider(AdapterProvider* p) { m_provider = p; }
    void setOperatorUi(OperatorUi* ui) { m_ui = ui; }

    // ---- adapter selection
    // "Iface_index" and "Iface_name": the chosen adapter by its position in
    // the adapter list and by its system name. The list follows link state,
    // so an adapter that is still there is found by its name; the index
    // serves when the name is unknown or gone. OpenAdapter leaves both
    // naming the adapter it opened, the index limited to the list.
    int ifaceIndex() const;
    std::string ifaceName() const;
    // A choice by position alone (the dialog's row): forgets the name.
    void setIfaceIndex(int i);
    // A stored choice: the name first, the index where the name is not found.
    void setIfaceChoice(int index, std::string name);
    // "eth_correction": bytes subtracted from every captured frame length.
    int ethCorrection() const { return m_receiver.lengthCorrection(); }
    void setEthCorrection(int c) { m_receiver.setLengthCorrection(c); }
    // Descriptions from the last open attempt, and the full entries.
    std::vector<std::string> adapterList() const;
    std::vector<AdapterInfo> adapters() const;
    // The rows "Select Ethernet Interface" shows for that list (adapterRowText).
    std::vector<std::string> adapterRows() const;
    // 0 opened (or already open without reopen), 2 no adapter or the listing
    // failed, 3 could not be opened. Messages carry the system's reason.
    int OpenAdapter(bool reopen);
    // Opens on an explicit device (tests, the built-in simulator).
    void attachDevice(std::unique_ptr<FrameDevice> device);
    void CloseCapture();
    bool hasCapture() const;

    // ---- connection: 1 when the unit answered, else 0
    int Connect(bool reopen);
    bool isConnected() const override { return m_connected.load(); }
    void setConnected(bool c) { m_connected = c; }

    // ---- commands
    int Send(int code, std::uint16_t p0 = 0, std::uint32_t p1 = 0, std::uint32_t p2 = 0, std::uint32_t p3 = 0,
             std::uint32_t p4 = 0, std::uint32_t p5 = 0);
    int SendNoWait(int code, std::uint16_t p0 = 0, std::uint32_t p1 = 0, std::uint32_t p2 = 0,
                   std::uint32_t p3 = 0);
    // pollBudget 0 means the default (20 polls of 5 ms).
    int Command(int code, std::uint16_t p0 = 0, std::uint32_t p1 = 0, std::uint32_t p2 = 0, std::uint32_t p3 = 0,
                std::uint32_t p4 = 0, std::uint32_t p5 = 0, int pollBudget = 0);
    // The same exchange, with the reply to this command copied into `reply`
    // while the command lock is still held, so a concurrent caller's reply can
    // never be read in its place.
    int CommandReply(ReplyEntry& reply, int code, std::uint16_t p0 = 0, std::uint32_t p1 = 0,
                     std::uint32_t p2 = 0, std::uint32_t p3 = 0);
    int command(int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) override
    {
        return Command(code, p0, p1, p2, p3);
    }

    // Named operations; each returns the Command result.
    int Discover();
    int LinkCheck();
    int KeepAlive();
    int Configure(const ParameterSet& set, bool simulationMode);
    int SetTrigger(int triggerSource); // 'W', 'T' or 'I'
    int SetCountsPerTrace(std::uint32_t counts);
    int SetModes(bool bidirectional, bool missedTraces);
    int SetDirection(int direction);
    int Prepare9(std::uint16_t p0, std::uint32_t p1, std::uint32_t p2);
    int Prepare10();
    int Prepare25();
    int StartAcquisition();
    int StopAcquisition();
    int SingleTrace(int stacks, int channels);
    int Beeper(std::uint32_t value);
    int AfterConnect();
    int PanelLamps(std::uint32_t mask, std::uint32_t state, std::uint32_t mode);
    int SendRepRate();
    int RemoteStartAnswer(std::uint32_t a, std::uint32_t b);
    int ReadPanelFlags(std::uint16_t& flags);
    int ReadCounter(std::uint16_t index, std::uint32_t& value);
    int ReadTimeCounter(std::uint32_t& value);
    int ReadFirmwareVersion(std::uint32_t& value);
    int ReadTimeBase(double& value);
    // TimeBaseSource: the unit's answer to command 71, nothing without one.
    std::optional<double> queryTimeBase() override;

    // ---- queues
    SampleRing& ring() { return m_ring; }
    // 0 taken into lastReply(), 1 empty. For the reply queue's own tests;
    // commands return their reply through CommandReply.
    int TakeReply();
    int TakeStatus(); // 1 taken into lastStatus(), 0 empty
    void ClearAll();
    const ReplyEntry& lastReply() const { return m_lastReply; }
    const StatusEntry& lastStatus() const { return m_lastStatus; }

    // ---- state
    std::uint16_t sequence() const { return m_sequence; }
    MacAddress unitAddress() const { return m_addresses.destination(); }
    MacAddress adapterAddress() const { return m_addresses.adapter(); }
    bool suppressFrequencySteps = false;
    std::uint32_t repRate = kDefaultRepRate;
    int pollBudget = kDefaultPollBudget;
    FrameReceiver::Counters receiveCounters() const { return m_receiver.counters(); }
    bool receiveThreadRunning() const { return m_thread.joinable(); }
    // Frames the open capture lost before the receive thread read them
    // (kernel buffer full, interface drops); 0 without a capture.
    std::uint64_t kernelDrops() const;

private:
    int exchange(ReplyEntry* reply, int code, std::uint16_t p0, std::uint32_t p1, std::uint32_t p2,
                 std::uint32_t p3, std::uint32_t p4, std::uint32_t p5, int budget);
    void startReceiveThread();
    void receiveLoop();
    std::shared_ptr<FrameDevice> device() const;
    void setDevice(std::shared_ptr<FrameDevice> d);
    void message(const std::string& text);

    AdapterProvider* m_provider = nullptr;
    OperatorUi* m_ui = nullptr;
    int m_ifaceIndex = 0;      // guarded by m_adapterListMutex
    std::string m_ifaceName;   // guarded by m_adapterListMutex
    std::vector<AdapterInfo> m_adapters;
    mutable std::mutex m_adapterListMutex;

    SampleRing m_ring;
    ReplyQueue m_replies;
    StatusQueue m_status;
    LinkAddresses m_addresses;
    FrameReceiver m_receiver;

    CommandFrame m_frame;    // guarded by m_frameMutex
    std::mutex m_frameMutex;
    std::uint16_t m_sequence = 1;

    std::mutex m_captureMutex; // receive, open and close
    std::atomic<int> m_captureWaiters{0};
    std::mutex m_commandMutex; // one exchange at a time
    mutable std::mutex m_deviceMutex;
    std::shared_ptr<FrameDevice> m_device;

    ReplyEntry m_lastReply; // TakeReply only
    StatusEntry m_lastStatus;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_run{false};
    std::thread m_thread;
};
