// Storage and document first: CMeaBuf's slots() member and Qt's keyword macro.
#include "CDELVA_Doc.h"
#include "CDELVA_App.h"
#include "MeasurementView.h"

#include "ViewWiring.h"

#include "CColorPalette.h"
#include "CDELVA_View.h"
#include "CDataViewOptionsDlg.h"
#include "CMainFrame.h"
#include "CPaletteDlg.h"
#include "DisplayPalette.h"
#include "LinkWiring.h"
#include "MainCommands.h"
#include "PickWiring.h"

#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace {

// The document's view calls go to the window that was there before (title,
// panes, command states) and to the radargram.
class ChainedView final : public MeasurementView {
public:
    // The document's view before install; calls are forwarded to it, and it is not owned.
    MeasurementView* previous = nullptr;
    // A QPointer, so the forwarding skips the radargram after it is destroyed.
    QPointer<CDELVA_View> radargram;

    void redraw(int type) override
    {
        if (previous)
            previous->redraw(type);
        if (radargram)
            radargram->redraw(type);
    }
    // For the radargram a refresh means showing newly stored traces.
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
    // The selected trace comes only from the radargram, and is 0 once it is gone.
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
    // Only a setting of exactly 1 selects metric; any other value gives 0.
    o.metricUnits = app.settings().metric == 1 ? 1 : 0;
    o.depthScale = app.settings().scale ? 1 : 0;
    o.zeroLevel = app.state().zeroLevel;
    o.groundVelocity = app.settings().velocity;
    o.triggerSource = app.state().triggerSource;
    return o;
}

// The operator's palette and display gain outlive the run: the colours as a
// palette file's 256 bytes, the gain as a number.
constexpr const char* kPaletteKey = "display_palette";
constexpr const char* kGainKey = "display_gain";

// Starts from the default palette and applies the stored gain, clamped to the allowed range.
// Stored colours replace the default only when exactly kFileBytes long, and any other size keeps
// the default colours.
DisplayPalette storedPalette(const SettingsStore& st)
{
    DisplayPalette p = DisplayPalette::Default();
    const int gain = st.getInt(AppSettings::kSection, kGainKey, p.gain);
    p.gain = std::int16_t(std::clamp(gain, int(DisplayPalette::kMinGain), int(DisplayPalette::kMaxGain)));
    if (auto bytes = st.getBinary(AppSettings::kSection, kPaletteKey); bytes && bytes->size() == CColorPalette::kFileBytes) {
        CColorPalette bar;
        bar.LoadBytes(bytes->data(), bytes->size());
        p = bar.ToDisplay(p.gain);
    }
    return p;
}

// Writes colours and gain, then flushes at once rather than at exit.
void storePalette(SettingsStore& st, const DisplayPalette& p)
{
    CColorPalette bar;
    bar.SetFrom(p);
    const auto bytes = bar.Bytes();
    st.setBinary(AppSettings::kSection, kPaletteKey, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    st.setInt(AppSettings::kSection, kGainKey, p.gain);
    st.flush();
}

// The widest texts the read-out panes carry, so that no unit is cut.
const std::pair<int, const char*> kPaneSamples[] = {
    {59143, "Trace: 9999999"}, {59144, "Sample: 99999"}, {59145, "Pos: 99999.99 ft"}, {59146, "Depth: -9999.99 ns"}};

// The needed width is the text advance plus content margins, twice the frame width, twice the
// margin, and 6 pixels. For example, 100 px of text, margins 2+2, frame 1 and margin 0 give 112.
// setFixedWidth also raises minimumWidth, so a pane only ever grows.
void fitPane(QLabel* l, const QString& text)
{
    const QMargins m = l->contentsMargins();
    const int need = l->fontMetrics().horizontalAdvance(text) + m.left() + m.right() + 2 * l->frameWidth() +
                     2 * l->margin() + 6;
    if (l->width() < need || l->minimumWidth() < need)
        l->setFixedWidth(std::max(need, l->minimumWidth()));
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

// Restores the earlier view only if the document still points at the chain, and leaves any later
// replacement alone.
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
    // The palette is loaded before the view is built, so the view starts with the stored colours
    // and gain.
    d->palette = storedPalette(app.store());
    auto* view = new CDELVA_View(d->palette);
    d->view = view;
    CDELVA_View::Sources src;
    src.profiles = &doc.profiles();
    src.windowLock = &doc.shared().windowLock;
    src.filters = &app.filterList();
    src.measuring = [&doc] { return doc.measuring(); };
    src.options = [&app] { return optionsOf(app); };
    src.markerColour = [&doc](int type) {
        // Marker types outside 1..kKeys get colour 0.
        return type >= 1 && type <= MarkerTable::kKeys ? doc.markers().key(type).colour : 0u;
    };
    AddPickSources(src, app, doc);
    view->setSources(std::move(src));
    frame.setRadargramView(view);

    // On a second install the chain would otherwise become its own previous, and forwarding would
    // recurse without end.
    if (doc.view() != &d->chain)
        d->chain.previous = doc.view();
    d->chain.radargram = view;
    doc.setView(&d->chain);

    QObject::connect(view, &CDELVA_View::readoutChanged, &frame, [this] {
        // The view or frame may be gone when the signal arrives.
        if (!d->view || !d->frame)
            return;
        const ReadoutTexts r = d->view->readout();
        const std::pair<int, const std::string*> panes[] = {
            {59143, &r.trace}, {59144, &r.sample}, {59145, &r.pos}, {59146, &r.depth}};
        for (const auto& [id, text] : panes)
            if (QLabel* l = d->frame->statusPane(id)) {
                const QString t = QString::fromStdString(*text);
                // Each label is widened before its text is set, so the new text is not cut.
                fitPane(l, t);
                l->setText(t);
            }
    });
    // Sizing each pane once for its widest sample text keeps it from growing as the mouse moves.
    for (const auto& [id, text] : kPaneSamples)
        if (QLabel* l = frame.statusPane(id))
            fitPane(l, QString::fromLatin1(text));

    // Without a channel tree, show-channel is not connected.
    if (CChannelTree* tree = frame.channelTree()) {
        QObject::connect(tree, &CChannelTree::showChannel, view, [this, &doc](int channel) {
            if (!d->view)
                return;
            d->view->showChannel(channel);
            const CProfile* p = d->view->displayedProfile();
            // The title changes only when the requested channel actually became the displayed one.
            if (p && d->frame && doc.profiles().displayedChannel == channel)
                d->frame->setTitleText(p->baseName);
        });
    }

    frame.setCommandHandler(cmd::GainUp, [this] {
        // The gain is stored only when gainUp returns true.
        if (d->view && d->view->gainUp())
            storePalette(d->app.store(), d->palette);
    });
    frame.setCommandHandler(cmd::GainDown, [this] {
        if (d->view && d->view->gainDown())
            storePalette(d->app.store(), d->palette);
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
    // Returns 0 once the view is gone.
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
    // Cancelling leaves both the palette and the store unchanged.
    if (dlg.exec() != QDialog::Accepted)
        return;
    d->palette = dlg.chosenPalette();
    storePalette(d->app.store(), d->palette);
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
