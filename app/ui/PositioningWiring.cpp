/*
 * Builds positioning for the GUI around an Impl that owns the PositioningSystem, the total station
 * on a helper link made from the system's port, and adapters given to the document and the survey
 * dialogs. Device code posts ThreadMessages to a QueuedPoster; a 20 ms timer started in install
 * drains them on the GUI thread into the position pane, the open Positioning Parameters dialog and
 * the status bar. applyPositioning applies the current settings and points the document's single
 * SwitchingSource at the total station, the GPS source or nothing. The constructor wires
 * callbacks, install adds panes and commands and runs the start-up apply, and the destructor stops
 * measurement and the Topcon before closing the port.
 */
#include "PositioningWiring.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CFeaturesDlg.h"
#include "CMainFrame.h"
// Qt's headers after the document's: its "slots" would clash with the buffer's.
#include "ArrayPlanView.h"
#include "CPositioningDlg.h"
#include "CTStation.h"
#include "CTieInDlg.h"
#include "CWheelDlg.h"
#include "CommHelperLink.h"
#include "MapCoverage.h"
#include "GpsReceiver.h"
#include "LinkWiring.h"
#include "MeasurementSession.h"
#include "LocalCentreFile.h"
#include "MainCommands.h"
#include "MapWiring.h"
#include "PositionPanes.h"
#include "PositioningSystem.h"
#include "SerialPorts.h"
#include "ThreadMessages.h"
#include "TsPositionSource.h"

#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

#include <atomic>
#include <bit>
#include <charconv>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The source the document asks: whichever device is configured now. The
// document keeps this one object; reconfiguring swaps what it forwards to.
class SwitchingSource final : public PositionSource {
public:
    // Null maps to the built-in null source, so to() never dereferences a null pointer.
    void set(PositionSource* s) { m_to = s ? s : &m_none; }
    // m_to is atomic, so a caller on another thread sees either the old or the new target, never a
    // torn pointer.
    PositionSource& to() const { return *m_to.load(); }
    bool active() const override { return to().active(); }
    std::string deviceName() const override { return to().deviceName(); }
    double requestPosition(int t, bool a) override { return to().requestPosition(t, a); }
    double closingPosition(int t) override { return to().closingPosition(t); }
    std::string reasonText(bool s) const override { return to().reasonText(s); }
    double accumulatedDistance() const override { return to().accumulatedDistance(); }
    bool readyForStart(std::string& m) override { return to().readyForStart(m); }
    void openOutput(const std::string& p) override { to().openOutput(p); }
    void closeOutput(bool d) override { to().closeOutput(d); }

private:
    // The fallback is a member, so it lives exactly as long as the switch that points at it.
    NullPositionSource m_none;
    std::atomic<PositionSource*> m_to{&m_none};
};

// The survey dialogs read the total station when it runs, else the GPS.
class SurveySource final : public SurveyPositionSource {
public:
    SurveySource(TsPositionSource& ts, PositioningSystem& sys) : m_ts(ts), m_sys(sys) {}
    Kind kind() const override
    {
        // The total station wins over GPS; None when neither runs.
        return m_ts.kind() == Kind::TotalStation ? Kind::TotalStation : m_sys.gpsActive() ? Kind::Gps : Kind::None;
    }
    std::optional<Xyz> read() override
    {
        switch (kind()) {
        case Kind::TotalStation: return m_ts.read();
        case Kind::Gps: {
            // Local GPS coordinates are returned as north, east, height; a failed GetLocal gives
            // no reading.
            KGPSData::Local l;
            if (!m_sys.gpsData().GetLocal(l))
                return std::nullopt;
            return Xyz{l.north, l.east, l.height};
        }
        case Kind::None: break;
        }
        return std::nullopt;
    }

private:
    TsPositionSource& m_ts;
    PositioningSystem& m_sys;
};

// Env for the parameters dialog's logic: the GPS position as local centre, setting the centre,
// re-applying positioning through the given callback, and warnings through the operator UI.
class DialogEnv final : public PositioningParamsLogic::Env {
public:
    DialogEnv(CDELVA_App& app, PositioningSystem& sys, std::function<void()> apply)
        : m_app(app), m_sys(sys), m_apply(std::move(apply))
    {
    }
    std::optional<LocalCentre> legalGpsPosition() override
    {
        GpsShared& g = m_sys.gps();
        // The lock is held across the usability check and the three reads, so latitude, longitude
        // and altitude come from one state.
        std::lock_guard lock(g.lock);
        if (!g.usableLocked())
            return std::nullopt;
        return LocalCentre{g.state.latitude, g.state.longitude, g.state.altitude};
    }
    void setCentre(const LocalCentre& c) override { m_sys.gps().setCentre(c); }
    void applyPositioning() override { m_apply(); }
    void message(const std::string& text) override { m_app.ui().message(text, "", OperatorUi::Icon::Warning); }

private:
    CDELVA_App& m_app;
    PositioningSystem& m_sys;
    std::function<void()> m_apply;
};

// lParam carries a float's bits in its low 32 bits; they are reinterpreted, not converted:
// 0x3f800000 becomes 1.0f.
float floatBits(std::intptr_t l) { return std::bit_cast<float>(std::uint32_t(l)); }

// Width six, three decimals: 1.5 gives " 1.500".
QString coordText(double v) { return QString::asprintf("%6.3f", v); }

} // namespace

// Members construct in declaration order, so sys exists before tsPort, ts, tsSource and survey,
// which take references to it and to each other in the initializer list.
struct PositioningWiring::Impl {
    CDELVA_App& app;
    LinkWiring& link;
    QueuedPoster poster;
    PositioningSystem sys;
    CommHelperLink tsPort;
    CTStation ts;
    TsPositionSource tsSource;
    SwitchingSource source;
    SurveySource survey;
    QTimer messages;
    // QPointer fields become null when Qt deletes the widget, which is why takeMessages and the
    // text handlers test them.
    QPointer<CDPosition> pane;
    QPointer<CMPosition> measurementPane;
    QPointer<CWorkload> workload;
    // Points at a stack dialog only while its exec runs; null otherwise.
    QPointer<CPositioningDlg> dialog;
    QPointer<CMainFrame> frame;

    // ts posts its cycles to poster; tsSource writes into the document's position store.
    Impl(CDELVA_App& a, LinkWiring& l)
        : app(a), link(l), tsPort(sys.port()), ts(tsPort, &poster),
          tsSource(ts, &l.doc().profiles().positions), survey(tsSource, sys)
    {
    }

    void takeMessages();
    // The path is built on each call, so it follows the current project folder.
    fs::path centreFile() const { return fs::path(app.currentDir()) / localcentre::kFileName; }
};

PositioningWiring::PositioningWiring(CDELVA_App& app, LinkWiring& link) : d(std::make_unique<Impl>(app, link))
{
    Impl& w = *d;
    // Called by the system on apply: false closes the station; true opens it with serial
    // parameters derived from the settings and a flag true when the metric setting is 0.
    w.sys.setTotalStationOpener([&w](bool open, const PositioningSettings& s) {
        if (!open) {
            w.ts.Open(false);
            return;
        }
        const SerialOpenParams p = SerialParamsFrom(s.ts, 6, ListSerialPorts());
        w.ts.Open(true, {{p.port, p.baud, p.parity, p.stopBits, p.dataBits}, s.tsSelect, w.app.settings().metric == 0});
    });
    // The format is read from the app each time it is asked, so a changed setting needs no
    // rewiring.
    w.sys.gpsSource().setFormatSource([&app] { return app.positioning().gpsOutputFormat; });
    w.sys.receiver().setMainPoster(&w.poster);
    w.sys.gpsData().setPoster(&w.poster);
    w.sys.gpsSource().setPositionWriter(&link.doc().profiles().positions);
    // The document keeps &w.source until the destructor resets it to null.
    link.doc().setPositionSource(&w.source);
}

PositioningWiring::~PositioningWiring()
{
    Impl& w = *d;
    // Stopped first so no takeMessages runs during teardown.
    w.messages.stop();
    CDELVA_Doc& doc = w.link.doc();
    // A running measurement is stopped before its position source is withdrawn.
    if (doc.measuring())
        doc.OnStop();
    doc.setPositionSource(nullptr);
    // The Topcon is told to stop while its port is still open.
    if (w.app.positioning().tsSelect == 2 && w.ts.running())
        w.ts.QuitTopcon();
    w.ts.Open(false);
}

PositioningSystem& PositioningWiring::system() { return d->sys; }

void PositioningWiring::connectMap(MapWiring& map)
{
    GpsReceiver& rx = d->sys.receiver();
    // The receiver posts fixes to the map's poster for this GPS state.
    rx.setMapPoster(&map.gpsPoster(d->sys.gps()));
    // RMC records go to the map only while it is the view shown.
    map.setMapShownHook([&rx](bool shown) { rx.setMapShown(shown); });
}

bool PositioningWiring::applyPositioning()
{
    Impl& w = *d;
    // The pane is hidden during the apply and shown again with the new port status.
    if (w.pane)
        w.pane->hidePane();
    const PositioningSettings& now = w.app.positioning();
    const PositioningSettings& before = w.sys.applied();
    // Leaving the Topcon: it hears its quit command before the port closes.
    if (w.ts.running() && before.tsSelect == 2 && (now.totalStation != 1 || now.tsSelect != 2))
        w.ts.QuitTopcon();
    // The Topcon test above runs first because before refers to the system's applied settings.
    const bool ok = w.sys.ApplyPositioning(now);
    // Priority: the running total station, then active GPS, else null, which the switch turns into
    // its null source.
    w.source.set(w.ts.running() ? static_cast<PositionSource*>(&w.tsSource)
                 : w.sys.gpsActive() ? static_cast<PositionSource*>(&w.sys.gpsSource())
                                     : nullptr);
    if (w.pane) {
        // The GPS port shows as open when the apply succeeded or GPS is off, so a total-station
        // failure is not reported as a GPS port fault.
        w.pane->logic().gpsPortMessage(ok || !w.sys.gpsActive());
        w.pane->showPane();
    }
    if (!ok) {
        const bool gps = w.sys.gpsActive();
        // The text depends on which device failed; the port's own error comes first.
        w.app.ui().message(w.sys.port().lastError() + "\n\n" +
                               (gps ? "GPS positions come as soon as the port opens: it is tried again every second."
                                    : "The total station gives no positions until its port opens. Check the port "
                                      "in Positioning Parameters."),
                           "", OperatorUi::Icon::Warning);
    }
    return ok;
}

void PositioningWiring::Impl::takeMessages()
{
    ThreadMessage m;
    // Every queued message is taken on each tick, so a burst does not wait for later ticks.
    while (poster.take(m)) {
        switch (m.id) {
        case kMsgTsCycle:
            if (pane)
                pane->logic().positionMessage(int(m.wParam), floatBits(m.lParam));
            if (dialog) {
                const TsState s = ts.state();
                // Only a cycle with wParam 0 shows the station's coordinates; any other value
                // shows dashes.
                if (m.wParam == 0)
                    dialog->setTestCoordinates(coordText(s.x), coordText(s.y), coordText(s.z));
                else
                    dialog->setTestCoordinates("-", "-", "-");
            }
            break;
        case msg::GpsPosition:
            if (pane)
                pane->logic().positionMessage(int(m.wParam), floatBits(m.lParam));
            if (dialog) {
                const GpsState s = sys.gps().snapshot();
                // wParam is checked for legality by the GPS state, and only a legal one shows the
                // snapshot's coordinates.
                if (sys.gps().isLegal(int(m.wParam)))
                    dialog->setTestCoordinates(coordText(s.north), coordText(s.east), coordText(s.height));
                else
                    dialog->setTestCoordinates("-", "-", "-");
            }
            break;
        case gpsmsg::Status:
            if (pane)
                pane->logic().gpsStatusMessage(int(m.wParam));
            break;
        case gpsmsg::Port: {
            // Any nonzero wParam means the port opened.
            const bool open = m.wParam != 0;
            if (pane)
                pane->logic().gpsPortMessage(open);
            const std::string path = sys.receiver().portPath();
            const QString text = open ? QStringLiteral("GPS port %1 opened again.").arg(QString::fromStdString(path))
                                      : QStringLiteral("GPS port %1 went away; it is opened again when the "
                                                       "receiver returns.")
                                            .arg(QString::fromStdString(path));
            if (frame)
                frame->statusBar()->showMessage(text);
            break;
        }
        default: break;
        }
    }
}

void PositioningWiring::install(CMainFrame& frame)
{
    Impl& w = *d;
    CDELVA_App& app = w.app;

    w.frame = &frame;
    // Panes over the toolbar fields.
    w.pane = new CDPosition(frame.positioningField());
    // The inputs are recomputed on every call, so settings changes show without reinstalling.
    w.pane->inputs = [&w] {
        PositionPaneLogic::Inputs in;
        const PositioningSettings& s = w.app.positioning();
        in.gps = s.gpsOnOff == 1;
        in.ts = s.totalStation == 1;
        in.metric = w.app.settings().metric != 0;
        in.standingStill = w.link.doc().profiles().positions.standingStill();
        in.legal = [&w](int q) { return w.sys.gps().isLegal(q); };
        // Marking no data sets the GPS fix quality to the pane's no-data value.
        in.markGpsNoData = [&w] { w.sys.gps().setFixQuality(PositionPaneLogic::kNoDataFix); };
        return in;
    };
    w.measurementPane = new CMPosition(frame.measurementField());
    QObject::connect(frame.measurementField(), &QLineEdit::textChanged, w.measurementPane,
                     [&w](const QString& t) {
                         // The document writes "12.34 m" or "5.00 s".
                         const bool time = w.app.parameters().triggerSource == TriggerTime;
                         // Only the first space-separated token is parsed: "12.34 m" gives 12.34;
                         // text that does not parse gives 0.
                         const float v = t.section(QLatin1Char(' '), 0, 0).toFloat();
                         if (w.measurementPane)
                             w.measurementPane->setValue(v, time, w.app.settings().metric != 0);
                     });
    w.workload = new CWorkload(frame.workloadField());
    QObject::connect(frame.workloadField(), &QLineEdit::textChanged, w.workload, [&w](const QString& t) {
        // The whole text is parsed; non-numeric text gives 0.
        if (w.workload)
            w.workload->setValue(t.toFloat());
    });

    // 20 ms gives up to 50 drains per second.
    w.messages.setInterval(20);
    QObject::connect(&w.messages, &QTimer::timeout, &frame, [&w] { w.takeMessages(); });
    w.messages.start();

    // Used as the enable query for commands that must not run while measuring.
    const auto notMeasuring = [&app] { return !app.state().measuring; };

    frame.setCommandHandler(cmd::PositioningParameters, [this, &w, &app, &frame] {
        // The env's apply re-runs applyPositioning, so accepted parameters take effect at once.
        DialogEnv env(app, w.sys, [this] { applyPositioning(); });
        PositioningParamsLogic logic(app.positioning(), app.store(), env, w.centreFile().string());
        logic.measuring = [&app] { return app.state().measuring; };
        CPositioningDlg dlg(logic, w.sys.gps(), ListSerialPorts(), &frame);
        ArrayGeometrySettings geometry;
        geometry.read(app.store());
        ArrayGeometryBox* plan = dlg.showArrayGeometry(ArrayGeometry(app.sequences(), app.channelOrder(), geometry));
        const std::string gapText = app.store().getString(ArrayGeometrySettings::kSection, kCoverageGapKey, "");
        double gap = 0;
        // The gap is stored as text; empty or unparsable text leaves gap at 0.
        std::from_chars(gapText.data(), gapText.data() + gapText.size(), gap);
        plan->setGapWidth(gap);
        // Read back after setting, so the later comparison is with the box's own value rather than
        // the stored text.
        const double gapShown = plan->gapWidth();
        // Set only for exec, so takeMessages fills the dialog's test coordinates; cleared before
        // dlg is destroyed at scope end.
        w.dialog = &dlg;
        const bool ok = dlg.exec() == QDialog::Accepted;
        w.dialog = nullptr;
        if (ok && plan->changed())
            plan->settings().save(app.store());
        if (ok && plan->gapWidth() != gapShown) {
            char text[32];
            // Fixed with three decimals: 0.25 is stored as "0.250".
            const auto end = std::to_chars(text, text + sizeof text, plan->gapWidth(), std::chars_format::fixed, 3);
            app.store().setString(ArrayGeometrySettings::kSection, kCoverageGapKey, std::string(text, end.ptr));
        }
    });
    frame.setCommandHandler(cmd::TieInPoints, [&w, &app, &frame] {
        // Tie-in points are the total station's own: GPS positions never fill them.
        CTieInDlg dlg(w.tsSource, app.ui(), app.currentDir(), w.link.doc().exportFolder(), &frame);
        // The saved group goes to both the app state and the document's positions, which are kept
        // equal.
        dlg.onSaved = [&w, &app](int group) {
            app.state().tieInGroup = group;
            w.link.doc().profiles().positions.tieInGroup = group;
        };
        dlg.exec();
    }, notMeasuring);
    frame.setCommandHandler(cmd::InsertPointsAndLines, [&w, &app, &frame] {
        const FeatureCodes codes = readFeatureCodes(app.settingsFile("FCODES.TXT"));
        CFeaturesDlg dlg(w.survey, app.ui(), codes, app.currentDir(), w.link.doc().exportFolder(),
                         app.state().tieInGroup, &frame);
        dlg.exec();
    }, notMeasuring);
    frame.setCommandHandler(cmd::WheelCalibration, [&w, &app, &frame] {
        // The parameters are reloaded so the dialog edits stored values; Cancel reloads again to
        // drop its changes to app.parameters().
        app.LoadParameterFile();
        CWheelDlg dlg(app.parameters(), app.settings().metric != 0, w.link.session().wheelCounter(), app.ui(), &frame);
        if (dlg.exec() == QDialog::Accepted)
            app.SaveParameterFile();
        else
            app.LoadParameterFile();
    });

    // Start-up: the stored positioning choice, the centre, the source; then
    // the tie-in group of the project folder.
    app.positioning().read(app.store());
    w.sys.loadCentre(w.centreFile().string());
    applyPositioning();
    // The tie-in numbering continues from the project folder, and the document's positions take
    // the same group.
    app.state().tieInGroup = tieInGroupFromFolder(app.currentDir());
    w.link.doc().profiles().positions.tieInGroup = app.state().tieInGroup;
}
