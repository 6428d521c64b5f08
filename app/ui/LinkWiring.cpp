/*
 * Ties the measurement session's unit link, document and Qt measurement UI to the main frame. Two
 * timers run for the whole time: every 400 ms the storing pass runs while a profile is being
 * measured, and every 20 ms messages queued by the acquisition thread are handed to the document,
 * with a summary line on standard error when measuring stops. install registers the handlers for
 * connect, start, stop, restart, markers and the link, unit and service dialogs. FrameView
 * forwards the document's title, pane texts and refreshes to the frame, and AppSpecialTarget maps
 * the service dialog's actions onto the app settings and the unit link.
 */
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
#include "LinkOptionsLogic.h"
#include "MainCommands.h"
#include "MeasurementSession.h"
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
    AppSpecialTarget(CDELVA_App& app, UnitLink& link) : m_app(app), m_link(link) {}
    bool isConnected() const override { return m_app.connected(); }
    void setTestSwitch(bool on) override { m_link.setTestSwitch(on); }
    void sendSignalPosition(std::uint32_t v) override { m_link.sendSignalPosition(v); }
    // Stored in the settings first, then sent over the link.
    void setRepRate(std::uint32_t code) override
    {
        m_app.settings().reprate = int(code);
        m_link.setRepRate(code);
    }
    // Regroups both tables for the new spacing and returns whether the channels file could be
    // saved.
    bool setSequences(int n) override
    {
        m_app.settings().sequences = n;
        auto& t = m_app.sequences();
        t.setTransmitterSpacing(n);
        t.RegroupTable(1, &m_app.ui());
        t.RegroupTable(2, &m_app.ui());
        return t.SaveTables(m_app.settingsFile(CDELVA_App::kChannelsFileName));
    }
    void uploadChannels() override
    {
        // Without a unit object nothing is uploaded.
        if (UnitCommander* unit = m_app.unit())
            m_app.sequences().SendToControlUnit(*unit, m_app.channelSlotMap());
    }
    void sendRepRate() override { m_link.sendRepRate(); }
    void setCombinedFile(bool on) override { m_app.settings().combFile = on ? 1 : 0; }
    void storeSettings() override { m_app.settings().saveSpecialParameters(m_app.store()); }

private:
    CDELVA_App& m_app;
    UnitLink& m_link;
};

// What the document tells the main window.
class FrameView final : public MeasurementView {
public:
    // Null until install sets it; each override checks it, so document calls made before install
    // change nothing.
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
    // The first profile seeds both bounds; with no profiles both stay 0. Stored counts 120, 118
    // and 121 give "traces 118-121".
    bool first = true;
    for (const auto& p : doc.profiles().profiles) {
        const long n = p->tracesStored;
        lo = first ? n : std::min(lo, n);
        hi = first ? n : std::max(hi, n);
        first = false;
    }
    // The counters are cast to unsigned long long to match %llu, and the profile count prints with
    // %zu.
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
    QtMeasurementUi ui;
    FrameView view;
    // A large ring: the storing pass and disk write-back may hold the
    // acquisition thread up while 32 channels stream. Thread messages wait in
    // the session's queue until the user-interface thread takes them: the
    // handoff goes through that queue's own lock, not Qt's event queue.
    MeasurementSession session;
    QTimer storing;
    QTimer messages;
    bool wasMeasuring = false;
    // The session is declared after ui, so the UI it receives is already constructed.
    explicit Impl(CDELVA_App& a) : app(a), session(a, ui, MeasurementSession::Ring::Measuring) {}
};

LinkWiring::LinkWiring(CDELVA_App& app, bool simulator) : d(std::make_unique<Impl>(app))
{
    // The simulator heads the list, the machine's adapters follow it;
    // otherwise the adapter opened is remembered.
    if (simulator)
        d->session.unit().useSimulator(true);
    else
        d->session.unit().useStoredChoice(true);
    // The document reports to the FrameView, which ignores everything until install gives it the
    // frame.
    d->session.doc().setView(&d->view);
}

LinkWiring::~LinkWiring()
{
    // The timers stop before a running measurement is stopped, so no timer tick runs against a
    // document being shut down.
    d->storing.stop();
    d->messages.stop();
    if (d->session.doc().measuring())
        d->session.doc().OnStop();
}

MeasurementSession& LinkWiring::session() { return d->session; }
KV_Ethernet& LinkWiring::link() { return d->session.link(); }
CDELVA_Doc& LinkWiring::doc() { return d->session.doc(); }
QtMeasurementUi& LinkWiring::measurementUi() { return d->ui; }

bool LinkWiring::connectUnit(bool reopen) { return d->session.connect(reopen); }

void LinkWiring::install(CMainFrame& frame)
{
    CDELVA_App& app = d->app;
    MeasurementSession& session = d->session;
    CDELVA_Doc& doc = session.doc();
    const auto notMeasuring = [&app] { return !app.state().measuring; };
    d->ui.setParent(&frame);
    d->view.frame = &frame;
    // The document opens the modal parameters dialog whenever it asks for one.
    doc.setParametersDialog([&app, &frame] {
        CParametersDlg dlg(app, &frame);
        dlg.exec();
    });
    // A first profile on the built-in simulator with never-calibrated
    // settings: the simulated wheel and a searched time zero, said in the
    // status bar. A real adapter chosen from the list gets nothing of it.
    if (session.unit().simulatorListed()) {
        doc.setStartPreparation([this, &frame] {
            // Checked again at each start: the simulator may be listed while an adapter from the
            // list is in use.
            if (!d->session.unit().onBuiltInSimulator())
                return;
            MeasurementSession& session = d->session;
            session.simulateConfiguredArray();
            const SimulatedUnitDefaults r = ApplySimulatedUnitDefaults(
                d->app, [&session](MeasurementUi& ui) { return session.traceTestUnit(ui); },
                session.simulatedCountsPerMetre());
            // An empty text means nothing was applied, so nothing is printed or shown.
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
        CDELVA_Doc& doc = d->session.doc();
        if (!doc.measuring())
            return;
        doc.StoringPass();
        // The storing pass can end the measurement; command states are refreshed so Start and Stop
        // match.
        if (!doc.measuring())
            frame.updateCommandStates();
    });
    d->storing.start();
    d->messages.setInterval(20);
    QObject::connect(&d->messages, &QTimer::timeout, &frame, [this] {
        CDELVA_Doc& doc = d->session.doc();
        ThreadMessage m;
        // Takes every queued message on each tick, not just one, so the queue cannot grow behind a
        // 20 ms timer.
        while (d->session.poster().take(m))
            doc.HandleMessage(m.id, m.wParam, m.lParam);
        const bool measuring = doc.measuring();
        // Only the falling edge logs, so each measured profile writes exactly one summary line.
        if (d->wasMeasuring && !measuring)
            logProfileSummary(doc);
        d->wasMeasuring = measuring;
    });
    d->messages.start();
    const auto afterCommand = [&frame] { frame.updateCommandStates(); };

    frame.setCommandHandler(cmd::Connect, [this] { connectUnit(false); });
    // The frame's link timer drives the document's link supervision; command states are
    // re-evaluated after each tick.
    QObject::connect(&frame, &CMainFrame::linkTick, &frame, [this, afterCommand] {
        d->session.doc().LinkTick();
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
    // No refresh of command states follows a keyboard trigger.
    frame.setCommandHandler(cmd::KeyboardTrigger, [&doc] { doc.KeyboardTrigger(); });
    // Every id from Marker1 to Marker9 maps to its offset plus one, e.g. Marker3 adds marker 3.
    for (int id = cmd::Marker1; id <= cmd::Marker9; ++id)
        frame.setCommandHandler(id, [&doc, id] { doc.AddMarker(id - cmd::Marker1 + 1); });
    frame.setCommandHandler(cmd::Markers, [&app, &doc, &frame] {
        CMarkersDlg dlg(doc.markers(), &frame);
        // The markers are stored only when the dialog is accepted.
        if (dlg.exec() == QDialog::Accepted)
            doc.markers().save(app.store());
    }, notMeasuring);

    frame.setCommandHandler(cmd::LinkOptions, [&session, &frame] {
        UnitLink& unit = session.unit();
        LinkOptionsLogic logic;
        logic.open(unit.adapters(), unit.ifaceIndex(), unit.ethCorrection());
        CLinkOptionsDlg dlg(logic, &frame);
        // Cancelling leaves the link options untouched.
        if (dlg.exec() != QDialog::Accepted)
            return;
        session.applyLinkOptions(logic.ifaceIndex(), logic.ifaceName(), logic.ethCorrection());
    }, notMeasuring);
    frame.setCommandHandler(cmd::CuOptions, [&app, &frame] {
        auto& s = app.settings();
        // The stored integer modes go in as booleans, and the dialog's choices are written back
        // only on OK.
        CUnitOptionsDlg dlg({s.missedTracesMode != 0, s.bidirectionalMode != 0, s.remouteControlMode != 0}, &frame);
        if (dlg.exec() != QDialog::Accepted)
            return;
        const UnitModes m = dlg.modes();
        s.missedTracesMode = m.missedTraces;
        s.bidirectionalMode = m.bidirectional;
        s.remouteControlMode = m.remoteControl;
    }, notMeasuring);

    frame.setCommandHandler(cmd::SpecialParameters, [&app, &session, &frame] {
        UnitLink& unit = session.unit();
        // The logic gets the service password read from the store and the unit's current test
        // switch, combined-file flag, rep rate and sequences.
        ServiceParamsLogic logic(servicePassword(app.store()));
        logic.open(unit.testSwitch(), app.settings().combFile != 0, unit.repRate(), app.settings().sequences);
        AppSpecialTarget target(app, unit);
        CServiceParamsDlg dlg(logic, target, &frame);
        // This command registers no enable rule of its own, unlike the other dialogs here.
        dlg.exec();
    });
}
