// Storage and document first: CMeaBuf's slots() member and Qt's keyword macro.
#include "CDELVA_Doc.h"
#include "CDELVA_App.h"
#include "MeasurementView.h"

#include "ViewWiring.h"

#include "CDELVA_View.h"
#include "CDataViewOptionsDlg.h"
#include "CMainFrame.h"
#include "CPaletteDlg.h"
#include "DisplayPalette.h"
#include "LinkWiring.h"
#include "MainCommands.h"

#include <QLabel>
#include <QPointer>

namespace {

// The document's view calls go to the window that was there before (title,
// panes, command states) and to the radargram.
class ChainedView final : public MeasurementView {
public:
    MeasurementView* previous = nullptr;
    QPointer<CDELVA_View> radargram;

    void redraw(int type) override
    {
        if (previous)
            previous->redraw(type);
        if (radargram)
            radargram->redraw(type);
    }
    void refresh() override
    {
        if (previous)
            previous->refresh();
        if (radargram)
            radargram->newTraces();
    }
    void setTitle(const std::string& text) override
    {
        if (previous)
            previous->setTitle(text);
    }
    void measurementPane(const std::string& text) override
    {
        if (previous)
            previous->measurementPane(text);
    }
    void workloadPane(double q) override
    {
        if (previous)
            previous->workloadPane(q);
    }
    int selectedTrace() const override { return radargram ? radargram->selectedTrace() : 0; }
    void swathsChanged() override
    {
        if (previous)
            previous->swathsChanged();
    }
};

DisplayOptions optionsOf(CDELVA_App& app)
{
    DisplayOptions o;
    o.metricUnits = app.settings().metric == 1 ? 1 : 0;
    o.depthScale = app.settings().scale ? 1 : 0;
    o.zeroLevel = app.state().zeroLevel;
    o.groundVelocity = app.settings().velocity;
    o.triggerSource = app.state().triggerSource;
    return o;
}

} // namespace

struct ViewWiring::Impl {
    CDELVA_App& app;
    LinkWiring& link;
    DisplayPalette palette = DisplayPalette::Default();
    ChainedView chain;
    QPointer<CDELVA_View> view;
    QPointer<CMainFrame> frame;
    Impl(CDELVA_App& a, LinkWiring& l) : app(a), link(l) {}
};

ViewWiring::ViewWiring(CDELVA_App& app, LinkWiring& link) : d(std::make_unique<Impl>(app, link))
{
}

ViewWiring::~ViewWiring()
{
    CDELVA_Doc& doc = d->link.doc();
    if (doc.view() == &d->chain)
        doc.setView(d->chain.previous);
}

CDELVA_View* ViewWiring::view() const { return d->view; }
DisplayPalette& ViewWiring::palette() { return d->palette; }

void ViewWiring::install(CMainFrame& frame)
{
    CDELVA_App& app = d->app;
    CDELVA_Doc& doc = d->link.doc();
    d->frame = &frame;
    auto* view = new CDELVA_View(d->palette);
    d->view = view;
    CDELVA_View::Sources src;
    src.profiles = &doc.profiles();
    src.windowLock = &doc.shared().windowLock;
    src.filters = &app.filterList();
    src.measuring = [&doc] { return doc.measuring(); };
    src.options = [&app] { return optionsOf(app); };
    src.markerColour = [&doc](int type) {
        return type >= 1 && type <= MarkerTable::kKeys ? doc.markers().key(type).colour : 0u;
    };
    view->setSources(std::move(src));
    frame.setRadargramView(view);

    if (doc.view() != &d->chain)
        d->chain.previous = doc.view();
    d->chain.radargram = view;
    doc.setView(&d->chain);

    QObject::connect(view, &CDELVA_View::readoutChanged, &frame, [this] {
        if (!d->view || !d->frame)
            return;
        const ReadoutTexts r = d->view->readout();
        const std::pair<int, const std::string*> panes[] = {
            {59143, &r.trace}, {59144, &r.sample}, {59145, &r.pos}, {59146, &r.depth}};
        for (const auto& [id, text] : panes)
            if (QLabel* l = d->frame->statusPane(id))
                l->setText(QString::fromStdString(*text));
    });

    if (CChannelTree* tree = frame.channelTree()) {
        QObject::connect(tree, &CChannelTree::showChannel, view, [this, &doc](int channel) {
            if (!d->view)
                return;
            d->view->showChannel(channel);
            const CProfile* p = d->view->displayedProfile();
            if (p && d->frame && doc.profiles().displayedChannel == channel)
                d->frame->setTitleText(p->baseName);
        });
    }

    frame.setCommandHandler(cmd::GainUp, [this] {
        if (d->view)
            d->view->gainUp();
    });
    frame.setCommandHandler(cmd::GainDown, [this] {
        if (d->view)
            d->view->gainDown();
    });
    frame.setCommandHandler(cmd::DataViewOptions, [this] { openDataViewOptions(); });
    frame.setCommandHandler(cmd::Palette, [this] { openPalette(); });
}

void ViewWiring::profileOpened()
{
    if (d->view)
        d->view->loadProfile(d->link.doc().profiles());
}

void ViewWiring::profileClosed()
{
    if (d->view)
        d->view->redraw(2); // back to the empty background and scroll range
}

int ViewWiring::displayedTraces() const
{
    return d->view ? d->view->state().paintedWidth : 0;
}

void ViewWiring::redraw(int type)
{
    if (d->view)
        d->view->redraw(type);
}

void ViewWiring::openPalette()
{
    CPaletteDlg dlg(d->palette, QString::fromStdString(d->app.settingsFolder().string()), d->frame);
    if (dlg.exec() != QDialog::Accepted)
        return;
    d->palette = dlg.chosenPalette();
    if (d->view)
        d->view->paletteChanged();
}

void ViewWiring::openDataViewOptions()
{
    CDELVA_App& app = d->app;
    CDataViewOptionsDlg dlg(optionsOf(app), d->frame);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const DisplayOptions o = dlg.chosen();
    // Units, scale and velocity are settings written at exit; the zero level lives for the run.
    app.settings().metric = o.metricUnits;
    app.settings().scale = o.depthScale;
    app.settings().velocity = o.groundVelocity;
    app.state().zeroLevel = o.zeroLevel;
    if (d->view)
        d->view->optionsChanged();
}
