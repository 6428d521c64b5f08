#include "LinkWiring.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMarkersDlg.h"
#include "CParametersDlg.h"
#include "MeasurementView.h"
#include "QtMeasurementUi.h"
#include "ThreadMessages.h"
#include "CLinkOptionsDlg.h"
#include "CMainFrame.h"
#include "CServiceParamsDlg.h"
#include "CUnitOptionsDlg.h"
#include "KV_Ethernet.h"
#include "LinkOptionsLogic.h"
#include "MainCommands.h"
#include "PcapDevice.h"
#include "SimulatorAdapterProvider.h"
#include "ServiceParamsLogic.h"
#include "SimulatedUnitDefaults.h"

#include <QLineEdit>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

class AppSpecialTarget final : public ServiceParamsTarget {
public:
    AppSpecialTarget(CDELVA_App& app, KV_Ethernet& link) : m_app(app), m_link(link) {}
    bool isConnected() const override { return m_app.connected(); }
    void setTestSwitch(bool on) override { m_link.suppressFrequencySteps = on; }
    void sendSignalPosition(std::uint32_t v) override { m_link.Command(kv::CmdSignalPosition, kv::kConfigTag, v); }
    void setRepRate(std::uint32_t code) override
    {
        m_app.settings().reprate = int(code);
        m_link.repRate = code;
    }
    bool setSequences(int n) override
    {
        m_app.settings().sequences = n;
        auto& t = m_app.sequences();
        t.setTransmitterSpacing(n);
        t.RegroupTable(1, &m_app.ui());
        t.RegroupTable(2, &m_app.ui());
        return t.SaveTables(m_app.settingsFile(CDELVA_App::kChannelsFileName));
    }
    void uploadChannels() override { m_app.sequences().SendToControlUnit(m_link, m_app.channelSlotMap()); }
    void sendRepRate() override { m_link.SendRepRate(); }
    void setCombinedFile(bool on) override { m_app.settings().combFile = on ? 1 : 0; }
    void storeSettings() override { m_app.settings().saveSpecialParameters(m_app.store()); }

private:
    CDELVA_App& m_app;
    KV_Ethernet& m_link;
};

// What the document tells the main window.
class FrameView final : public MeasurementView {
public:
    CMainFrame* frame = nullptr;
    void setTitle(const std::string& text) override
    {
        if (frame)
            frame->setTitleText(text);
    }
    void measurementPane(const std::string& text) override
    {
        if (frame)
            frame->measurementField()->setText(QString::fromStdString(text));
    }
    void workloadPane(double q) override
    {
        if (frame)
            frame->workloadField()->setText(QString::number(q, 'f', 2));
    }
    void refresh() override
    {
        if (frame)
            frame->updateCommandStates();
    }
};

// One line on standard error per profile: what was stored and every loss the
// link and the rings counted, for the field log and for support.
void logProfileSummary(CDELVA_Doc& doc)
{
    const AcquisitionStats s = doc.stats();
    long lo = 0, hi = 0;
    bool first = true;
    for (const auto& p : doc.profiles().profiles) {
        const long n = p->tracesStored;
        lo = first ? n : std::min(lo, n);
        hi = first ? n : std::max(hi, n);
        first = false;
    }
    std::fprintf(stderr,
                 "delvasoft: profile %s: channels %zu, traces %ld-%ld, lost_messages %llu, kernel_drops %llu, "
                 "sequence_gaps %llu, dropped_traces %llu, filler_traces %llu, unplaced_traces %llu, stream_end %s, "
                 "errors %d\n",
                 doc.profileName().c_str(), doc.profiles().profiles.size(), lo, hi,
                 (unsigned long long)s.lostMessages, (unsigned long long)s.kernelDrops,
                 (unsigned long long)s.sequenceGaps, (unsigned long long)s.droppedTraces,
                 (unsigned long long)s.fillerTraces, (unsigned long long)s.unplacedTraces,
                 s.streamEnded ? "read" : "not read", s.errors);
}

} // namespace

struct LinkWiring::Impl {
    CDELVA_App& app;
    PcapAdapterProvider pcap;
    std::unique_ptr<SimulatorAdapterProvider> sim;
    // A large ring: the storing pass and disk write-back may hold the
    // acquisition thread up while 32 channels stream.
    KV_Ethernet link{SampleRing::kMeasuringSize};
    QtMeasurementUi ui;
    // Thread messages wait here until the user-interface thread takes them:
    // the handoff goes through this queue's own lock, not Qt's event queue.
    QueuedPoster poster;
    FrameView view;
    CDELVA_Doc doc;
    QTimer storing;
    QTimer messages;
    bool wasMeasuring = false;
    explicit Impl(CDELVA_App& a) : app(a), doc(a, link, ui, poster) {}
};

LinkWiring::LinkWiring(CDELVA_App& app, bool simulator) : d(std::make_unique<Impl>(app))
{
    KV_Ethernet& link = d->link;
    link.setOperatorUi(&app.ui());
    if (simulator) {
        d->sim = std::make_unique<SimulatorAdapterProvider>(&d->pcap);
        link.setAdapterProvider(d->sim.get());
        link.setIfaceIndex(0); // the simulator heads the list
    } else {
        link.setAdapterProvider(&d->pcap);
        link.setIfaceChoice(app.settings().ifaceIndex, app.settings().ifaceName);
    }
    link.setEthCorrection(app.settings().ethCorrection);
    link.repRate = std::uint32_t(app.settings().reprate);
    app.setUnit(&link);
    app.setTimeBaseSource(&link);
    d->doc.setView(&d->view);
}

LinkWiring::~LinkWiring()
{
    d->storing.stop();
    d->messages.stop();
    if (d->doc.measuring())
        d->doc.OnStop();
    d->app.setUnit(nullptr);
    d->app.setTimeBaseSource(nullptr);
}

KV_Ethernet& LinkWiring::link() { return d->link; }
CDELVA_Doc& LinkWiring::doc() { return d->doc; }
QtMeasurementUi& LinkWiring::measurementUi() { return d->ui; }

bool LinkWiring::connectUnit(bool reopen)
{
    const bool ok = d->doc.ConnectUnit(reopen);
    // The adapter actually opened (by name, or a clamped index) is remembered.
    if (d->sim == nullptr && d->link.hasCapture())
        StoreAdapterChoice(d->link, d->app.settings(), d->app.store());
    return ok;
}

void LinkWiring::install(CMainFrame& frame)
{
    CDELVA_App& app = d->app;
    KV_Ethernet& link = d->link;
    CDELVA_Doc& doc = d->doc;
    const auto notMeasuring = [&app] { return !app.state().measuring; };
    d->ui.setParent(&frame);
    d->view.frame = &frame;
    doc.setParametersDialog([&app, &frame] {
        CParametersDlg dlg(app, &frame);
        dlg.exec();
    });
    // A first profile on the built-in simulator with never-calibrated
    // settings: the simulated wheel and a searched time zero, said in the
    // status bar. A real adapter chosen from the list gets nothing of it.
    if (d->sim) {
        doc.setStartPreparation([this, &frame] {
            if (d->link.ifaceName() != kSimulatorAdapterName)
                return;
            const SimulatedUnitDefaults r = ApplySimulatedUnitDefaults(
                d->app, d->link, d->doc.shared().linkLock, d->sim->simulator().countsPerMetre());
            if (r.text.empty())
                return;
            std::fprintf(stderr, "delvasoft: %s\n", r.text.c_str());
            frame.statusBar()->showMessage(QString::fromStdString(r.text));
            frame.statusBar()->setToolTip(QString::fromStdString(r.text));
        });
    }

    // The storing routine every 400 ms while a profile runs. The timer runs
    // all the time: a start from a nested event loop (remote start, a dialog)
    // needs no one to remember to start it.
    d->storing.setInterval(400);
    QObject::connect(&d->storing, &QTimer::timeout, &frame, [this, &frame] {
        if (!d->doc.measuring())
            return;
        d->doc.StoringPass();
        if (!d->doc.measuring())
            frame.updateCommandStates();
    });
    d->storing.start();
    d->messages.setInterval(20);
    QObject::connect(&d->messages, &QTimer::timeout, &frame, [this] {
        ThreadMessage m;
        while (d->poster.take(m))
            d->doc.HandleMessage(m.id, m.wParam, m.lParam);
        const bool measuring = d->doc.measuring();
        if (d->wasMeasuring && !measuring)
            logProfileSummary(d->doc);
        d->wasMeasuring = measuring;
    });
    d->messages.start();
    const auto afterCommand = [&frame] { frame.updateCommandStates(); };

    frame.setCommandHandler(cmd::Connect, [this] { connectUnit(false); });
    QObject::connect(&frame, &CMainFrame::linkTick, &frame, [this, afterCommand] {
        d->doc.LinkTick();
        afterCommand();
    });
    frame.setCommandHandler(cmd::Start, [&doc, afterCommand] {
        doc.OnStart();
        afterCommand();
    });
    frame.setCommandHandler(cmd::Stop, [&doc, afterCommand] {
        doc.OnStop();
        afterCommand();
    });
    frame.setCommandHandler(cmd::Restart, [&doc, afterCommand] {
        doc.Restart();
        afterCommand();
    });
    frame.setCommandHandler(cmd::KeyboardTrigger, [&doc] { doc.KeyboardTrigger(); });
    for (int id = cmd::Marker1; id <= cmd::Marker9; ++id)
        frame.setCommandHandler(id, [&doc, id] { doc.AddMarker(id - cmd::Marker1 + 1); });
    frame.setCommandHandler(cmd::Markers, [&app, &doc, &frame] {
        CMarkersDlg dlg(doc.markers(), &frame);
        if (dlg.exec() == QDialog::Accepted)
            doc.markers().save(app.store());
    }, notMeasuring);

    frame.setCommandHandler(cmd::LinkOptions, [this, &app, &link, &frame] {
        LinkOptionsLogic logic;
        logic.open(link.adapters(), link.ifaceIndex(), link.ethCorrection());
        CLinkOptionsDlg dlg(logic, &frame);
        if (dlg.exec() != QDialog::Accepted)
            return;
        if (d->sim == nullptr) {
            app.settings().ifaceIndex = std::int16_t(logic.ifaceIndex());
            app.settings().ifaceName = logic.ifaceName();
        }
        app.settings().ethCorrection = logic.ethCorrection();
        app.settings().saveLinkOptions(app.store());
        link.setIfaceChoice(logic.ifaceIndex(), logic.ifaceName());
        link.setEthCorrection(logic.ethCorrection());
        connectUnit(true);
    }, notMeasuring);
    frame.setCommandHandler(cmd::CuOptions, [&app, &frame] {
        auto& s = app.settings();
        CUnitOptionsDlg dlg({s.missedTracesMode != 0, s.bidirectionalMode != 0, s.remouteControlMode != 0}, &frame);
        if (dlg.exec() != QDialog::Accepted)
            return;
        const UnitModes m = dlg.modes();
        s.missedTracesMode = m.missedTraces;
        s.bidirectionalMode = m.bidirectional;
        s.remouteControlMode = m.remoteControl;
    }, notMeasuring);

    frame.setCommandHandler(cmd::SpecialParameters, [&app, &link, &frame] {
        ServiceParamsLogic logic(servicePassword(app.store()));
        logic.open(link.suppressFrequencySteps, app.settings().combFile != 0, link.repRate, app.settings().sequences);
        AppSpecialTarget target(app, link);
        CServiceParamsDlg dlg(logic, target, &frame);
        dlg.exec();
    });
}
