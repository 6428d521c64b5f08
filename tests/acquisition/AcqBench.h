/*
 * A harness for tests that run a measurement in-process against the simulator. RecordingProvider
 * sits between the link and the simulator's adapter provider and wraps every opened device, so the
 * command code of each sent frame lands in one mutex-guarded list that tests read with codes() and
 * reset with clear(). ScriptedUi stands in for the dialogs, logging what it is shown and giving
 * fixed answers. Bench wires the application, link and document together in its constructor, and
 * pump drives the document's messages, link ticks and storing passes from the test thread.
 */
#pragma once
// A measurement against the built-in simulator, with a scripted operator: the
// application over a temporary settings folder and project folder, the link,
// the document, and a loop that plays the user-interface thread.

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "KV_Ethernet.h"
#include "MeasurementUi.h"
#include "MemorySettingsStore.h"
#include "SimulatorAdapterProvider.h"
#include "TempDir.h"
#include "ThreadMessages.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace acqtest {

// Passes frames through and notes the command code of every frame sent.
class RecordingDevice final : public FrameDevice {
public:
    RecordingDevice(std::unique_ptr<FrameDevice> inner, std::vector<int>& codes, std::mutex& m)
        : m_inner(std::move(inner)), m_codes(codes), m_mutex(m) {}
    bool send(const std::uint8_t* f, std::size_t n) override
    {
        {
            std::lock_guard lock(m_mutex);
            // The code is the big-endian 16-bit value at frame offsets 16 and 17, taken as signed;
            // the lock covers only the append, not the send.
            m_codes.push_back(std::int16_t((f[16] << 8) | f[17]));
        }
        return m_inner->send(f, n);
    }
    int receive(const std::uint8_t*& f, std::size_t& n) override { return m_inner->receive(f, n); }
    MacAddress hardwareAddress() const override { return m_inner->hardwareAddress(); }

private:
    std::unique_ptr<FrameDevice> m_inner;
    std::vector<int>& m_codes;
    // These refer into the provider, so the provider must outlive every device it opened.
    std::mutex& m_mutex;
};

class RecordingProvider final : public AdapterProvider {
public:
    explicit RecordingProvider(AdapterProvider& inner) : m_inner(inner) {}
    AdapterListing listAdapters() override { return m_inner.listAdapters(); }
    std::unique_ptr<FrameDevice> open(const AdapterInfo& a, std::string& error) override
    {
        auto d = m_inner.open(a, error);
        if (!d)
            return d;
        return std::make_unique<RecordingDevice>(std::move(d), m_codes, m_mutex);
    }
    std::vector<int> codes()
    {
        std::lock_guard lock(m_mutex);
        // Returns a copy taken under the lock, so the test holds a snapshot that later sends do
        // not change.
        return m_codes;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_codes.clear();
    }

private:
    AdapterProvider& m_inner;
    std::vector<int> m_codes;
    std::mutex m_mutex;
};

struct ScriptedUi final : MeasurementUi {
    std::vector<std::string> alerts, errors, questions;
    bool answer = true;
    int beeps = 0;
    void alert(const std::string& t) override { alerts.push_back(t); }
    bool question(const std::string& t, const std::string& q) override
    {
        questions.push_back(t + " | " + q);
        return answer;
    }
    WaitResult waitingAlert(const std::string&, const std::function<bool()>& tick) override
    {
        // Calls tick up to 50 times with no delay and reports Cancelled if it never returns true.
        for (int i = 0; i < 50; ++i)
            if (tick())
                return WaitResult::Ok;
        return WaitResult::Cancelled;
    }
    StopChoice stopPositionAlert(const std::string&, const std::function<bool()>&) override
    {
        // Always forces the stop, without calling the tick.
        return StopChoice::ForceStop;
    }
    bool newProfile(const std::string&, const std::string&, const std::function<void()>&) override { return true; }
    void errorBox(const std::string& t, const std::string&) override { errors.push_back(t); }
    void beep(int, int) override { ++beeps; }
    std::string all() const
    {
        std::string s;
        for (const auto& a : alerts)
            s += a + "\n";
        return s;
    }
};

struct Bench {
    // Members are built in this order and destroyed in reverse: the temporary folder outlives
    // everything, sent wraps sim declared before it, and doc, declared last, goes first.
    delva::test::TempDir dir{"acq"};
    SilentOperatorUi opUi;
    CDELVA_App app{opUi, std::make_unique<MemorySettingsStore>()};
    SimulatorAdapterProvider sim;
    RecordingProvider sent{sim};
    KV_Ethernet link{4u << 20};
    ScriptedUi ui;
    QueuedPoster poster;
    std::unique_ptr<CDELVA_Doc> doc;

    // Time trigger every 2/1024 s, 256 samples: about 500 traces a second.
    explicit Bench(int trigger = TriggerTime)
    {
        app.setSettingsFolder(dir / "settings");
        app.InitInstance();
        std::filesystem::create_directories(dir / "project");
        app.settings().currentDir = (dir / "project").string();
        app.settings().defaultFileName = "Survey";
        // The link opens adapters through the recording wrapper, so every frame it sends is
        // logged.
        link.setAdapterProvider(&sent);
        link.setIfaceIndex(0);
        app.setUnit(&link);
        app.setTimeBaseSource(&link);
        ParameterSet& set = app.parameters().selectedSet();
        set.samples = 256;
        set.stacks = 1;
        set.interval = trigger == TriggerTime ? 0.002 : 0.002; // seconds or metres
        app.parameters().triggerSource = std::uint8_t(trigger);
        if (trigger == TriggerDistance) {
            // The simulated wheel's counts per metre: 2 counts a trace, about 500 a second.
            WheelEntry& w = app.parameters().wheels[app.parameters().selectedWheel];
            // Taking the calibration from the simulator itself makes its distance counts and the
            // wheel's metres agree.
            w.calibration = sim.simulator().countsPerMetre();
            w.direction = 1;
        }
        // Created last, after the parameters and the link are set up.
        doc = std::make_unique<CDELVA_Doc>(app, link, ui, poster);
    }
    ~Bench()
    {
        // The document is destroyed before the unit and time-base pointers are cleared.
        doc.reset();
        app.setUnit(nullptr);
        app.setTimeBaseSource(nullptr);
    }
    std::filesystem::path project() const { return dir / "project"; }

    // Plays the user-interface thread (messages, link ticks, storing passes)
    // until `done` or about `seconds`.
    bool pump(const std::function<bool()>& done, double seconds = 20.0)
    {
        using Clock = std::chrono::steady_clock;
        // The deadline is fixed at the start. done is checked after each round, so pump returns
        // true as soon as it holds and false once time is up.
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        auto nextStore = Clock::now() + std::chrono::milliseconds(400);
        auto nextTick = Clock::now();
        while (Clock::now() < end) {
            ThreadMessage m;
            // take waits briefly for a message, which also paces the loop when none arrives.
            if (poster.take(m, 20))
                doc->HandleMessage(m.id, m.wParam, m.lParam);
            const auto now = Clock::now();
            if (now >= nextTick) {
                // Advancing from the previous due time, not from now, keeps a 100 ms cadence;
                // after a slow round the following rounds catch up.
                nextTick += std::chrono::milliseconds(100);
                doc->LinkTick();
            }
            if (now >= nextStore) {
                nextStore += std::chrono::milliseconds(400);
                // Storing passes run only while the document is measuring.
                if (doc->measuring())
                    doc->StoringPass();
            }
            if (done())
                return true;
        }
        return false;
    }
    int stored(int channel = 0) const
    {
        const auto& ps = doc->profiles().profiles;
        // Gives -1 for a channel the document has no profile for.
        return channel < int(ps.size()) ? ps[std::size_t(channel)]->tracesStored : -1;
    }
};

} // namespace acqtest
