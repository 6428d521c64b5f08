#include "LinkWiring.h"

#include "CDELVA_App.h"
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

namespace {

class AppSpecialTarget final : public ServiceParamsTarget {
public:
    AppSpecialTarget(CDELVA_App& app, KV_Ethernet& link) : m_app(app), m_link(link) {}
    bool isConnected() const override { return m_app.state().connected; }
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

} // namespace

struct LinkWiring::Impl {
    CDELVA_App& app;
    PcapAdapterProvider pcap;
    std::unique_ptr<SimulatorAdapterProvider> sim;
    KV_Ethernet link;
    bool autoConnectPending = true;
    int ticks = 0;
    explicit Impl(CDELVA_App& a) : app(a) {}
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
        link.setIfaceIndex(app.settings().ifaceIndex);
    }
    link.setEthCorrection(app.settings().ethCorrection);
    link.repRate = std::uint32_t(app.settings().reprate);
    app.setUnit(&link);
    app.setTimeBaseSource(&link);
}

LinkWiring::~LinkWiring()
{
    d->app.setUnit(nullptr);
    d->app.setTimeBaseSource(nullptr);
}

KV_Ethernet& LinkWiring::link() { return d->link; }

bool LinkWiring::connectUnit(bool reopen)
{
    KV_Ethernet& link = d->link;
    const bool ok = link.Connect(reopen) == 1;
    d->app.state().connected = ok;
    if (ok) {
        link.SendRepRate();
        link.AfterConnect();
    }
    return ok;
}

void LinkWiring::install(CMainFrame& frame)
{
    CDELVA_App& app = d->app;
    KV_Ethernet& link = d->link;
    const auto notMeasuring = [&app] { return !app.state().measuring; };

    frame.setCommandHandler(cmd::Connect, [this] { connectUnit(false); });

    // Link supervision: the automatic connect at the first tick, then about
    // once a second a link check (not while measuring) and the keep-alive.
    // The remote-control panel is left to the acquisition side.
    QObject::connect(&frame, &CMainFrame::linkTick, &frame, [this, &app, &link] {
        if (d->autoConnectPending) {
            d->autoConnectPending = false;
            connectUnit(true);
            return;
        }
        if (!app.state().connected || ++d->ticks < 10)
            return;
        d->ticks = 0;
        if (!app.state().measuring)
            app.state().connected = link.LinkCheck() == 0;
        link.KeepAlive();
    });

    frame.setCommandHandler(cmd::LinkOptions, [this, &app, &link, &frame] {
        LinkOptionsLogic logic;
        logic.open(link.adapterList(), link.ifaceIndex(), link.ethCorrection());
        CLinkOptionsDlg dlg(logic, &frame);
        if (dlg.exec() != QDialog::Accepted)
            return;
        if (d->sim == nullptr)
            app.settings().ifaceIndex = std::int16_t(logic.ifaceIndex());
        app.settings().ethCorrection = logic.ethCorrection();
        app.settings().saveLinkOptions(app.store());
        link.setIfaceIndex(logic.ifaceIndex());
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
