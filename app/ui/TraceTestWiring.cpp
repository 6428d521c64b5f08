/*
 * Puts the trace view into the main frame and feeds it the document's profiles, channel names and
 * measuring state. After the event loop runs, it ties the view to the radargram's mouse moves,
 * trace lookups and read-out changes. It also registers a callback with the measurement settings
 * dialog, which runs the trace test modally and writes samples and signal position back. The
 * destructor clears that callback.
 */
#include "TraceTestWiring.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CDELVA_View.h"
#include "CMainFrame.h"
#include "CMeasurementSettingsDlg.h"
#include "CRTraceDlg.h"
#include "CRTraceView.h"
#include "LinkWiring.h"
#include "MeasurementSession.h"
#include "QtMeasurementUi.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

struct TraceTestWiring::Impl {
    CDELVA_App& app;
    LinkWiring& link;
    // A QPointer, so traceView returns null once Qt has deleted the view.
    QPointer<CRTraceView> view;
};

TraceTestWiring::TraceTestWiring(CDELVA_App& app, LinkWiring& link) : d(std::make_unique<Impl>(Impl{app, link, {}}))
{
}

// Unregisters the callback, so the dialog cannot call runTraceTest on a destroyed object.
TraceTestWiring::~TraceTestWiring() { CMeasurementSettingsDlg::setTraceTest({}); }

CRTraceView* TraceTestWiring::traceView() const { return d->view; }

void TraceTestWiring::install(CMainFrame& frame)
{
    auto* view = new CRTraceView(&frame);
    d->view = view;
    CDELVA_App& app = d->app;
    CDELVA_Doc& doc = d->link.doc();
    view->setSource({&doc.profiles(), &doc.shared().windowLock,
                     [&app](int i) { return app.channelOrder().channelName(i); },
                     [&doc] { return doc.measuring(); }});
    frame.setTraceView(view);

    // The radargram is put in place by its own wiring; follow it once the
    // window is complete.
    QTimer::singleShot(0, view, [view, &frame] {
        auto* radargram = frame.findChild<CDELVA_View*>();
        // Without a radargram the view gets neither mouse positions nor a trace lookup.
        if (!radargram)
            return;
        QObject::connect(radargram, &CDELVA_View::plotMouseMoved, view, [view, radargram](int column, int row) {
            view->setMouse(column, row, radargram->plotGeometry().height);
        });
        // While idle only the radargram knows where the other channels' traces are.
        view->setTraceLookup([radargram = QPointer<CDELVA_View>(radargram)](int ch, int column, std::vector<std::int16_t>& out) {
            return radargram && radargram->traceAt(ch, column, out);
        });
        // New traces and mouse moves both change the read-out.
        QObject::connect(radargram, &CDELVA_View::readoutChanged, view, [view] { view->update(); });
    });

    CMeasurementSettingsDlg::setTraceTest([this](int& samples, int stacks, int& signalPosition, int steps) {
        runTraceTest(samples, stacks, signalPosition, steps);
        // The callback always reports success.
        return true;
    });
}

void TraceTestWiring::runTraceTest(int& samples, int stacks, int& signalPosition, int steps)
{
    CDELVA_App& app = d->app;
    QtMeasurementUi& ui = d->link.measurementUi();
    // The unit exists only for this test and is destroyed when runTraceTest returns.
    const std::unique_ptr<TraceAcquirer> unit = d->link.session().traceTestUnit(ui);
    TraceTestLogic logic(*unit, ui, app.state().activeChannels);
    CRTraceDlg dlg(logic, app.sequences().totalChannels(),
                   [&app](int i) { return app.channelOrder().channelName(i); }, samples, stacks, signalPosition,
                   steps, QApplication::activeModalWidget());
    dlg.exec();
    // Only samples and signal position are written back; stacks and steps are inputs only.
    samples = logic.workingSet().samples;
    signalPosition = logic.workingSet().signalPosition;
}
