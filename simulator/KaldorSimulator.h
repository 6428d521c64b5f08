#pragma once
// The control unit's side of the protocol: answers discovery and every
// command, keeps the configuration and the channel table uploaded to it,
// fires traces on time, wheel or keyboard triggers and streams them as
// fragmented data messages, and injects faults on demand. Runs on its own
// thread over any FrameDevice (in-process pair or a real interface).

#include "ArrayGeometry.h"
#include "EtherFrame.h"
#include "FrameDevice.h"
#include "RadarScene.h"
#include "SimFault.h"
#include "WalkStart.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class SurveyRun;
struct SurveyScene;
struct WalkPose;

struct SimulatorOptions {
    MacAddress address{0x02, 0x4B, 0x56, 0x53, 0x49, 0x4D};
    std::uint32_t firmware = 0x10010265;
    double timeBase = 0.00001;          // µs per step: 10 GHz at 10 steps
    std::uint32_t directWave = 4820;    // time-base position of the direct wave
    std::uint64_t seed = 1;
    int defaultChannels = 8;            // channels before any upload
    double wheelSpeed = 1.0;            // m/s, negative backwards
    double countsPerMetre = 1000.0;
    std::size_t maxFrame = kv::kEthernetMaxFrame;
    std::uint16_t panelFlags = 0x0003;  // panel ready
};

struct SimSlot {
    int table = 0;
    int sequence = 0;
    int transmitter = 0;
    int receiver = 0;
    int outputChannel = 0; // negative: the slot carries no channel
};

class KaldorSimulator {
public:
    using Clock = std::chrono::steady_clock;

    explicit KaldorSimulator(SimulatorOptions options = {});
    ~KaldorSimulator();
    KaldorSimulator(const KaldorSimulator&) = delete;
    KaldorSimulator& operator=(const KaldorSimulator&) = delete;

    // Serves the device on the simulator's own thread until stop().
    void start(std::shared_ptr<FrameDevice> device);
    void stop();
    bool running() const { return m_thread.joinable(); }

    // One step without the thread (tests): handle a frame, fire due triggers.
    void handleFrame(const std::uint8_t* frame, std::size_t length);
    void poll(Clock::time_point now);
    void attach(std::shared_ptr<FrameDevice> device);

    // ---- panel and faults (any thread)
    void pressStart();
    void pressStop();
    void pressMarker();
    void inject(SimFault f, int count = 1, int a = 0, int b = 0);
    void clearFaults();
    void setSilent(bool s);
    void setWheelSpeed(double metresPerSecond);
    // Turns the wheel by this many counts at once (on top of its speed).
    void stepWheel(double counts);
    void setCountsPerMetre(double c);
    // The simulated wheel: what a calibration over a known distance would find.
    double countsPerMetre() const;
    double wheelSpeed() const;
    // Traces from this survey scene instead of the synthetic one: the walk
    // begins at `start`, or (not given) at the next acquisition start; the
    // walk turns the wheel. Null goes back to the synthetic scene.
    void setSurvey(std::shared_ptr<const SurveyScene> scene, WalkStart start = {});
    bool hasSurvey() const;
    // The channels' places in the array the program measures with (by output
    // channel): over a survey each channel sees the ground there. Empty: the
    // scene's element row.
    void setArrayPlaces(std::vector<ChannelPlace> places);
    void setFirmware(std::uint32_t v);
    void setTimeBase(double us);

    // ---- what the unit holds (copies)
    struct State {
        std::uint16_t samples = 512, frequencySteps = 10, signalPosition = 0;
        int stacksLog2 = 2;
        std::uint32_t mode100 = 0;
        char trigger = 'T';
        std::uint32_t countsPerTrace = 1;
        bool bidirectional = false, missedTraces = false;
        int direction = 1;
        bool acquiring = false;
        std::uint32_t beeper = 0, repRate = 0;
        std::uint32_t lampMask = 0, lampState = 0, lampMode = 0;
        std::uint16_t tableEntries[2] = {0, 0};
        std::vector<SimSlot> slotTable;
        std::int32_t distanceCounter = 0;
        std::uint32_t timeCounter = 0;
        MacAddress host{};
    };
    State state() const;
    // Output channels each trigger fires, in slot order.
    std::vector<int> channels() const;

    struct Stats {
        std::uint64_t commands = 0, replies = 0, triggers = 0, traces = 0, messages = 0, frames = 0,
                      sendFailures = 0, lateTriggers = 0;
    };
    Stats stats() const;
    const SimulatorOptions& options() const { return m_opt; }

private:
    void loop();
    std::vector<int> channelsLocked() const;
    void handleCommand(std::uint16_t seq, int code, std::uint16_t p0, const std::uint32_t* p);
    void reply(std::uint16_t answered, const std::uint8_t* payload8);
    void sendStatus(std::uint16_t module, std::uint16_t w1, std::uint16_t w2, std::uint16_t w3);
    void sendMessage(std::uint8_t tag, std::uint8_t index, const std::uint16_t* body, std::size_t words);
    void sendValue32(std::uint8_t tag, std::uint8_t index, std::uint32_t v);
    void sendFrame(std::vector<std::uint8_t>& frame);
    std::vector<std::uint8_t> frameHeader(std::uint8_t type, std::uint8_t byte17, std::uint16_t word18);
    void finishFrame(std::vector<std::uint8_t>& f, bool last, std::uint16_t fragment);
    // One trigger: every channel's trace, with the counters of the trigger moment.
    void fire(bool single, std::int32_t distance, std::uint32_t time);
    void advanceWheel(Clock::time_point now);

    SimulatorOptions m_opt;
    mutable std::mutex m_mutex;
    State m_st;
    RadarScene m_scene;
    std::shared_ptr<FrameDevice> m_device;
    std::thread m_thread;
    std::atomic<bool> m_run{false};

    std::uint16_t m_msgSeq = 0;
    int m_currentTable = 0, m_currentSequence = 0, m_currentTransmitter = 0;
    std::uint16_t m_panelFlags;
    std::uint16_t m_pendingStreamFlags = 0;
    bool m_silent = false;
    int m_slowMs = 0;
    int m_lose = 0, m_repeat = 0, m_reorder = 0, m_short = 0, m_loseNumber = 0;
    int m_stopLateMs = 0;
    bool m_stopPending = false;
    std::uint16_t m_stopSequence = 0;
    Clock::time_point m_stopAt{};
    // Commands that came after a late stop: the unit takes them in order.
    struct DeferredCommand {
        std::uint16_t seq;
        int code;
        std::uint16_t p0;
        std::uint32_t p[5];
    };
    std::vector<DeferredCommand> m_deferred;
    double m_wheelSpeed, m_countsPerMetre;
    double m_wheelCounts = 0.0;         // fractional wheel position in counts
    std::int64_t m_lastTriggerCounter = 0;
    Clock::time_point m_lastPoll{}, m_startTime{}, m_nextTimeTrigger{};
    std::uint64_t m_traceIndex = 0;
    std::uint64_t m_triggersSinceStart = 0;
    Stats m_stats;
    std::vector<std::int16_t> m_trace;
    std::vector<std::uint16_t> m_body;
    struct PendingStatus {
        std::uint16_t module, word2, word3;
    };
    std::vector<PendingStatus> m_pendingStatus;
    // Output channel -> its lasting fault (ChannelFlat, ChannelSaturated, ChannelNoisy).
    std::vector<std::pair<int, SimFault>> m_channelFaults;
    void applyChannelFault(int channel, std::int16_t* trace, int n);
    void renderSurvey(int channel, const WalkPose& pose, const SceneConfig& cfg, int n);
    std::unique_ptr<SurveyRun> m_survey;
    std::vector<ChannelPlace> m_arrayPlaces;
    std::vector<float> m_surveyTrace;
    Clock::time_point m_lastCounterReport{};
};
