/*
 * Owns the survey health feed, a tone player and a bottom dock holding the health strip. install
 * builds the dock and a 250 ms timer calling refresh, which ticks the feed only while measuring
 * and redraws the strip only while the dock is visible. connectPositioning gives the feed its GPS
 * source, and alarmSource exposes the feed's alarm log for the QC record. Dock and strip are held
 * through QPointer, so refresh notices once Qt has deleted them.
 */
#include "HealthWiring.h"

#include "CDELVA_App.h"
#include "CDELVA_Doc.h"
#include "CMainFrame.h"
#include "GpsHealth.h"
#include "HealthStrip.h"
#include "LinkWiring.h"
#include "PositioningSystem.h"
#include "PositioningWiring.h"
#include "SurveyHealthFeed.h"
#include "TonePlayer.h"

#include <QAction>
#include <QDockWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <chrono>

struct HealthWiring::Impl {
    // The feed is built from the link's document and the app store; app and link are declared
    // first, so they are set before the feed is constructed.
    Impl(CDELVA_App& a, LinkWiring& l) : app(a), link(l), feed(l.doc(), a.store()) {}
    CDELVA_App& app;
    LinkWiring& link;
    SurveyHealthFeed feed;
    AlsaTonePlayer tones;
    QPointer<QDockWidget> dock;
    QPointer<HealthStrip> strip;
    bool wasMeasuring = false;
};

HealthWiring::HealthWiring(CDELVA_App& app, LinkWiring& link) : d(std::make_unique<Impl>(app, link)) {}

HealthWiring::~HealthWiring() = default;

void HealthWiring::connectPositioning(PositioningWiring& positioning)
{
    CDELVA_App& app = d->app;
    // `positioning` is captured by reference, so the PositioningWiring has to outlive every call
    // of this GPS source.
    d->feed.setGpsSource([&app, &positioning] {
        const PositioningSettings& p = app.positioning();
        // An empty HealthGps when GPS is switched off or a total station is chosen.
        if (p.gpsOnOff != 1 || p.totalStation == 1)
            return HealthGps{};
        return GpsHealthOf(positioning.system().gps(), std::chrono::steady_clock::now());
    });
}

void HealthWiring::install(CMainFrame& frame)
{
    auto* dock = new QDockWidget(QObject::tr("Survey health"), &frame);
    dock->setObjectName(QStringLiteral("healthDock"));
    auto* strip = new HealthStrip(dock);
    strip->setHealth(&d->feed.health());
    strip->setTonePlayer(&d->tones);
    dock->setWidget(strip);
    frame.addDockWidget(Qt::BottomDockWidgetArea, dock);
    // Hidden until the first measurement starts; the toggle view action keeps the Tools menu entry
    // in step with the dock.
    dock->hide();
    QAction* toggle = dock->toggleViewAction();
    toggle->setText(QObject::tr("Survey &Health Strip"));
    if (QMenu* tools = frame.toolsMenu())
        tools->addAction(toggle);
    d->dock = dock;
    d->strip = strip;
    auto* timer = new QTimer(&frame);
    // The lambda captures `this`, so this object has to outlive the frame-owned timer.
    QObject::connect(timer, &QTimer::timeout, &frame, [this] { refresh(); });
    timer->start(250);
}

void HealthWiring::refresh()
{
    const bool measuring = d->link.doc().measuring();
    if (measuring)
        d->feed.tick();
    // Shown at every start; the operator may close it until the next.
    if (measuring && !d->wasMeasuring && d->dock)
        d->dock->show();
    d->wasMeasuring = measuring;
    if (d->strip && d->dock && d->dock->isVisible())
        d->strip->refresh();
}

std::function<std::vector<QcAlarm>()> HealthWiring::alarmSource()
{
    // Captures `this`; the returned function is valid only while this object lives.
    return [this] { return d->feed.alarmLog(); };
}

SurveyHealthFeed& HealthWiring::feed() { return d->feed; }
HealthStrip* HealthWiring::strip() const { return d->strip; }
QDockWidget* HealthWiring::dock() const { return d->dock; }
