/*
 * Builds the main window from the mainCommands table: one action per command, placed in a menu, on
 * the toolbar, or kept for keys only. A trigger looks up the handler registered through
 * setCommandHandler at that moment, falling back to the handler of the command's sameAs. A 250 ms
 * timer recomputes every action's enabled state from the run state, the command's rule and an
 * optional per-command predicate. The centre is a horizontal splitter: a fixed-width left pane
 * beside a vertical splitter that holds the radargram over the trace view at 2:1. Each pane can be
 * replaced, and the placeholders are deleted. An application-wide event filter gives the keyboard
 * back to this window when another of its windows closes.
 */
#include "CMainFrame.h"

#include "CChannelDlg.h"
#include "CChannelOrder.h"
#include "CChannelTree.h"
#include "ChannelSlots.h"
#include "CChannelDlgLogic.h"
#include "CDELVA_App.h"
#include "CHelpWindow.h"
#include "HelpTopics.h"
#include "CParametersDlg.h"
#include "OperatorUi.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QShowEvent>
#include <QWindow>
#include <QTimer>
#include <QToolBar>

namespace {

// Width in pixels that applyLayout gives the left pane on every resize.
constexpr int kLeftWidth = 150;
// Same as the first kPaneIds entry; that pane is wider and shows the project name.
constexpr int kProjectPane = 59142;
// Each id becomes the key of its label in m_panes and part of the label's object name.
const int kPaneIds[] = {59142, 59143, 59144, 59145, 59146};

// Created without a parent; the splitter takes it over, and replacePane later deletes it.
QWidget* placeholder(const char* name)
{
    auto* f = new QFrame;
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    return f;
}

// Drawn for this program: resources/icons (SVG sources beside the PNGs).
QIcon toolbarIcon(int id)
{
    const char* name = nullptr;
    switch (id) {
    case cmd::HelpTb: name = "help"; break;
    case cmd::ConnectTb: name = "connect"; break;
    case cmd::StartTb: name = "start"; break;
    case cmd::StopTb: name = "stop"; break;
    case cmd::RestartTb: name = "restart"; break;
    case cmd::OpenSwathTb: name = "open"; break;
    case cmd::TieInPointsTb: name = "tiein"; break;
    case cmd::FeaturesTb: name = "features"; break;
    case cmd::PositioningParametersTb: name = "positioning"; break;
    case cmd::Contrast: name = "contrast"; break;
    case cmd::PlanViewTb: name = "planview"; break;
    // Commands without a drawing get an empty icon.
    default: return {};
    }
    // For example, StartTb gives ":/icons/start.png".
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

} // namespace

// The icons live in a static library: their resource must be registered by hand.
static void initIconResource()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this call sits in a plain static
    // function.
    Q_INIT_RESOURCE(mainframe);
}

CMainFrame::CMainFrame(CDELVA_App& app, QWidget* parent) : QMainWindow(parent), m_app(app)
{
    // Runs before buildCommands, which loads toolbar icons from this resource.
    initIconResource();
    setObjectName(QStringLiteral("MainFrame"));
    // No close button: the program is left through File > Exit.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint);
    // The positioning choices are read when the views come up.
    m_app.positioning().read(m_app.store());
    buildCommands();
    // buildStatusBar must come before any updateCommandStates, because that writes the project
    // pane's label.
    buildLayout();
    buildStatusBar();
    setTitleText("");

    // Each registration re-runs updateCommandStates, so the action is enabled as soon as it has a
    // handler.
    setCommandHandler(cmd::Exit, [this] { onExit(); });
    setCommandHandler(cmd::About, [this] { onAbout(); });
    setCommandHandler(cmd::HelpTopics, [this] { showHelp(help::kStartTopic); });
    setCommandHandler(cmd::SimulationMode, [this] { onSimulationMode(); });
    setCommandHandler(cmd::MeasurementParameters, [this] { onMeasurementParameters(); });
    setCommandHandler(cmd::ChannelsConfiguration, [this] { onChannelsConfiguration(); });
    setCommandHandler(cmd::ChannelsOrder, [this] { onChannelsOrder(); });
    m_channelTree = new CChannelTree;
    m_channelTree->setObjectName(QStringLiteral("ChannelTree"));
    // Replaces the left placeholder; replacePane deletes the old frame later.
    setLeftPane(m_channelTree);
    refreshChannelTree();

    m_linkTimer = new QTimer(this);
    // Not started here: main starts it through startLinkTimer once the window is shown.
    m_linkTimer->setInterval(100);
    connect(m_linkTimer, &QTimer::timeout, this, &CMainFrame::linkTick);

    // The enable rules follow the run-time state; re-check them like an idle update.
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(250);
    connect(m_idleTimer, &QTimer::timeout, this, &CMainFrame::updateCommandStates);
    m_idleTimer->start();

    // A dialog of ours that closes hands the keyboard back only through a
    // window manager; without one (a bare X server) no window would have it
    // and F5, Enter and the marker keys would do nothing.
    qApp->installEventFilter(this);
    // Sets the first enabled states at once rather than after the first 250 ms tick.
    updateCommandStates();
}

CMainFrame::~CMainFrame() = default;

// ---------------------------------------------------------------- commands

void CMainFrame::buildCommands()
{
    m_fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    m_toolsMenu = menuBar()->addMenu(QStringLiteral("&Tools"));
    m_helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));

    auto* tb = addToolBar(QStringLiteral("Toolbar"));
    tb->setObjectName(QStringLiteral("MainToolbar"));
    tb->setMovable(false);
    tb->setIconSize(QSize(30, 30));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);

    for (const MainCommand& c : mainCommands()) {
        auto* a = new QAction(QString::fromUtf8(c.text), this);
        // Names each action "cmd" followed by its id, e.g. "cmd57" for id 57.
        a->setObjectName(QStringLiteral("cmd%1").arg(c.id));
        a->setData(c.id);
        // An empty shortcut string means the command has no key.
        if (*c.shortcut) {
            // The keypad's Enter triggers like the main one.
            if (c.id == cmd::KeyboardTrigger)
                a->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
            else
                a->setShortcut(QKeySequence(QString::fromLatin1(c.shortcut)));
        }
        // Every action starts disabled; updateCommandStates turns it on once it has a handler and
        // its rule allows it.
        a->setEnabled(false);
        const int id = c.id;
        // The handler is looked up when triggered, not when connected, so handlers registered
        // later still fire; a missing or empty handler makes the trigger do nothing.
        connect(a, &QAction::triggered, this, [this, id] {
            auto it = m_handlers.find(id);
            if (it == m_handlers.end()) {
                const MainCommand* mc = findCommand(id);
                if (mc && mc->sameAs)
                    it = m_handlers.find(mc->sameAs);
            }
            if (it != m_handlers.end() && it->second)
                it->second();
        });
        m_actions[c.id] = a;
        switch (c.menu) {
        case CommandMenu::File:
            // Two separators go in before Exit; the first is kept as the anchor, and recent files
            // are inserted above it.
            if (c.id == cmd::Exit) {
                m_recentSeparator = m_fileMenu->addSeparator();
                m_fileMenu->addSeparator();
            }
            m_fileMenu->addAction(a);
            break;
        case CommandMenu::Tools: m_toolsMenu->addAction(a); break;
        case CommandMenu::Help: m_helpMenu->addAction(a); break;
        case CommandMenu::Toolbar:
            a->setIcon(toolbarIcon(c.id));
            a->setToolTip(a->text());
            tb->addAction(a);
            break;
        // Added to the window itself so its shortcut works without a menu entry.
        case CommandMenu::None: addAction(a); break; // keys only
        }
    }
    // Three read-only value fields after the buttons.
    const int widths[3] = {224, 194, 180};
    const char* names[3] = {"PositioningPane", "MeasurementPane", "WorkloadGauge"};
    for (int i = 0; i < 3; ++i) {
        m_fields[i] = new QLineEdit(tb);
        m_fields[i]->setObjectName(QString::fromLatin1(names[i]));
        m_fields[i]->setReadOnly(true);
        m_fields[i]->setFixedWidth(widths[i]);
        // The fields never take focus, so the command keys keep working while they are shown.
        m_fields[i]->setFocusPolicy(Qt::NoFocus);
        tb->addWidget(m_fields[i]);
    }
    // Needs m_fileMenu and m_recentSeparator, which only exist after the loop.
    refreshRecentFiles();
}

QAction* CMainFrame::action(int id) const
{
    auto it = m_actions.find(id);
    // Null for an id that has no action.
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::setCommandHandler(int id, std::function<void()> handler, std::function<bool()> enabled)
{
    // A second call for the same id replaces the earlier handler; an empty enabled predicate
    // removes any earlier one.
    m_handlers[id] = std::move(handler);
    if (enabled)
        m_enabled[id] = std::move(enabled);
    else
        m_enabled.erase(id);
    updateCommandStates();
}

CommandContext CMainFrame::context() const
{
    const RunState& s = m_app.state();
    CommandContext c;
    c.connected = m_app.connected();
    c.measuring = s.measuring;
    c.keyboardTrigger = s.triggerSource == TriggerKeyboard;
    // Without a profile callback, no profile counts as open.
    c.profileOpen = m_profileOpen ? m_profileOpen() : false;
    return c;
}

void CMainFrame::updateCommandStates()
{
    const CommandContext ctx = context();
    for (const MainCommand& c : mainCommands()) {
        int owner = c.id;
        // A command with no handler of its own borrows its sameAs command's handler and predicate.
        if (!m_handlers.count(owner) && c.sameAs)
            owner = c.sameAs;
        // Enabled only when a handler exists, the rule allows the current state, and the
        // predicate, if any, returns true.
        bool on = m_handlers.count(owner) && ruleAllows(c.rule, ctx);
        if (on) {
            auto e = m_enabled.find(owner);
            if (e != m_enabled.end() && e->second)
                on = e->second();
        }
        // Every command in the table has an entry, created by buildCommands.
        m_actions[c.id]->setEnabled(on);
    }
    // The project pane is refreshed on every tick, so a changed default file name appears within
    // 250 ms.
    setProjectName(m_app.settings().defaultFileName);
    // Recent entries need an open handler and are off during a measurement.
    const bool canOpen = static_cast<bool>(m_openRecent) && !ctx.measuring;
    for (QAction* a : m_recentActions)
        a->setEnabled(canOpen);
}

void CMainFrame::refreshRecentFiles()
{
    for (QAction* a : m_recentActions) {
        m_fileMenu->removeAction(a);
        // deleteLater rather than delete: this can run while one of these actions is still sending
        // its triggered signal.
        a->deleteLater();
    }
    m_recentActions.clear();
    int n = 1;
    for (const std::string& f : m_app.recentFiles().files()) {
        // Entries are numbered from 1, e.g. "&1 path", which gives each one a digit mnemonic.
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(n++).arg(QString::fromStdString(f)), this);
        a->setEnabled(false);
        // The path is captured by value and stays valid after the list changes.
        connect(a, &QAction::triggered, this, [this, f] {
            if (m_openRecent)
                m_openRecent(f);
        });
        m_fileMenu->insertAction(m_recentSeparator, a);
        m_recentActions.push_back(a);
    }
}

void CMainFrame::setRecentFileHandler(std::function<void(const std::string&)> open)
{
    m_openRecent = std::move(open);
    updateCommandStates();
}

void CMainFrame::addRecentFile(const std::string& path)
{
    m_app.recentFiles().add(path);
    refreshRecentFiles();
    // Re-evaluated because the new entries start disabled.
    updateCommandStates();
}

void CMainFrame::removeRecentFile(const std::string& path)
{
    m_app.recentFiles().remove(path);
    refreshRecentFiles();
    updateCommandStates();
}

// ---------------------------------------------------------------- layout

void CMainFrame::buildLayout()
{
    m_outer = new QSplitter(Qt::Horizontal, this);
    m_outer->setObjectName(QStringLiteral("OuterSplitter"));
    // Panes cannot be dragged to zero width, which would hide them.
    m_outer->setChildrenCollapsible(false);
    // Created as the outer splitter's child, so it becomes index 1 once the left pane is inserted
    // at 0.
    m_right = new QSplitter(Qt::Vertical, m_outer);
    m_right->setObjectName(QStringLiteral("RightSplitter"));
    m_right->setChildrenCollapsible(false);

    m_left = placeholder("ChannelTree");
    m_radargram = placeholder("RadargramView");
    m_trace = placeholder("TraceView");
    m_outer->insertWidget(0, m_left);
    m_right->addWidget(m_radargram);
    m_right->addWidget(m_trace);
    // The bars are fixed: the layout is applied on every resize, and the
    // stretch factors keep it while a splitter shares out a new size itself.
    applyStretch();
    // handle(1) lies between panes 0 and 1; disabling it stops the operator from dragging the bar.
    m_outer->handle(1)->setEnabled(false);
    m_right->handle(1)->setEnabled(false);
    setCentralWidget(m_outer);
    applyLayout();
}

void CMainFrame::applyStretch()
{
    // Kept in each pane's size policy: a replaced pane needs them again.
    m_outer->setStretchFactor(0, 0);
    m_outer->setStretchFactor(1, 1);
    // Radargram to trace at 2:1, the same ratio applyLayout sets.
    m_right->setStretchFactor(0, 2);
    m_right->setStretchFactor(1, 1);
}

void CMainFrame::applyLayout()
{
    // Resize events can arrive before buildLayout has created the splitters.
    if (!m_outer)
        return;
    // At least one pixel is left for the right side; a width of 0 becomes 151 and gives sizes
    // {150, 1}.
    const int w = std::max(m_outer->width(), kLeftWidth + 1);
    m_outer->setSizes({kLeftWidth, w - kLeftWidth});
    const int h = std::max(m_right->height(), 3);
    // A height of 600 gives {400, 200}; for 601, 1202 / 3 = 400, and the leftover goes to the
    // trace, giving {400, 201}.
    m_right->setSizes({h * 2 / 3, h - h * 2 / 3});
}

void CMainFrame::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    applyLayout();
    // The splitters take their new size after this event: apply it again then.
    QTimer::singleShot(0, this, [this] { applyLayout(); });
}

void CMainFrame::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    // Activation refreshes the title (the repetition rate may have changed).
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        setTitleText("=");
}

void CMainFrame::replacePane(QWidget*& slot, QWidget* w, QSplitter* splitter, int index)
{
    // Null or the widget already in place is ignored, so the pane in use is never deleted.
    if (!w || w == slot)
        return;
    QWidget* old = splitter->replaceWidget(index, w);
    if (old)
        old->deleteLater();
    slot = w;
    // The new widget brings its own size policy, so the stretch factors and the locked bar are set
    // again.
    applyStretch();
    splitter->handle(1)->setEnabled(false);
    applyLayout();
}

void CMainFrame::setLeftPane(QWidget* w) { replacePane(m_left, w, m_outer, 0); }
void CMainFrame::setRadargramView(QWidget* w) { replacePane(m_radargram, w, m_right, 0); }
void CMainFrame::setTraceView(QWidget* w) { replacePane(m_trace, w, m_right, 1); }

void CMainFrame::buildStatusBar()
{
    QStatusBar* sb = statusBar();
    sb->showMessage(QStringLiteral("Ready"));
    for (int id : kPaneIds) {
        auto* l = new QLabel(sb);
        l->setObjectName(QStringLiteral("pane%1").arg(id));
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        // The project pane is 200 pixels wide; the other four are 95.
        l->setFixedWidth(id == kProjectPane ? 200 : 95);
        sb->addPermanentWidget(l);
        m_panes[id] = l;
    }
    setProjectName("");
    m_panes[59143]->setText(QStringLiteral("Trace:"));
    m_panes[59144]->setText(QStringLiteral("Sample:"));
    m_panes[59145]->setText(QStringLiteral("Pos:"));
    m_panes[59146]->setText(QStringLiteral("Depth:"));
}

QLabel* CMainFrame::statusPane(int id) const
{
    auto it = m_panes.find(id);
    return it == m_panes.end() ? nullptr : it->second;
}

void CMainFrame::setProjectName(const std::string& name)
{
    // An empty name shows "NO ACTIVE PROJECT".
    m_panes[kProjectPane]->setText(name.empty() ? QStringLiteral("NO ACTIVE PROJECT")
                                                : QStringLiteral("Project Name: ") + QString::fromStdString(name));
}

void CMainFrame::setTitleText(const std::string& text)
{
    // "=" is reserved for refreshing the title; it is never stored as the title text.
    if (text != "=")
        m_titleText = text;
    setWindowTitle(QString::fromStdString(mainWindowTitle(m_app.settings().reprate, m_titleText)));
}

QString CMainFrame::titleText() const
{
    // The full window title, built from the repetition rate and the stored text.
    return windowTitle();
}

void CMainFrame::startLinkTimer()
{
    m_linkTimer->start(); // restarting stops a running one first
}

// ---------------------------------------------------------------- handlers

void CMainFrame::closeEvent(QCloseEvent* e)
{
    // Closing by the window manager is the same as Exit: only while idle.
    if (m_app.state().measuring) {
        e->ignore();
        return;
    }
    // Stopping the link timer means no tick runs once the window has accepted closing.
    m_linkTimer->stop();
    e->accept();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e)
{
    // Reacts only to another top-level widget of this application being hidden.
    if (e->type() == QEvent::Hide && watched != this && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // Only a window that had the keyboard: never take it from another
        // program the operator switched to.
        if (w->isWindow() && w->windowHandle() && QGuiApplication::focusWindow() == w->windowHandle())
            QTimer::singleShot(0, this, [this] {
                // Asks for the keyboard only if this window is visible, no modal dialog is open,
                // and no window has focus.
                if (isVisible() && !QApplication::activeModalWidget() && !QGuiApplication::focusWindow() &&
                    windowHandle())
                    windowHandle()->requestActivate();
            });
    }
    // Never consumes the event; every event continues on its normal path.
    return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // Without a window manager (a bare X server, a kiosk) nobody gives the
    // new window the keyboard: F3, Enter and the marker keys would go
    // nowhere. Ask for it once the window is mapped; a manager may decline.
    if (!e->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !isActiveWindow())
                activateWindow();
        });
}

void CMainFrame::onExit()
{
    // close() still goes through closeEvent, which refuses while a measurement runs.
    m_exiting = true;
    close();
}

void CMainFrame::onAbout()
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("About DELVASoft"));
    box.setIconPixmap(QIcon(QStringLiteral(":/icons/start.png")).pixmap(48, 48));
    box.setTextFormat(Qt::RichText);
    box.setText(QStringLiteral("<b>DELVASoft</b> version %1").arg(QStringLiteral(DELVA_VERSION)));
    box.setInformativeText(
        QStringLiteral("Field acquisition for the multi-channel ground-penetrating radar array: "
                       "control unit link, profiles, radargram, positioning and the filter library.<br><br>"
                       "Settings folder: %1<br>Built with Qt %2, running on Qt %3.")
            .arg(QString::fromStdString(m_app.settingsFolder().string()).toHtmlEscaped(),
                 QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion())));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

CHelpWindow* CMainFrame::helpWindow() const { return m_help.data(); }

CHelpWindow* CMainFrame::showHelp(int topic)
{
    // One window: a second request raises the one already open.
    if (!m_help) {
        // Parented to the frame, so it is deleted with it; the first request always loads the
        // asked topic.
        m_help = new CHelpWindow(help::folder(m_app.defaultFilesFolder()), this);
        m_help->showTopic(topic);
    } else if (topic != help::kStartTopic) {
        m_help->showTopic(topic);
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
    return m_help;
}

void CMainFrame::onSimulationMode()
{
    RunState& s = m_app.state();
    // Only toggles the flag and tells the operator; nothing else changes here.
    s.simulationMode = !s.simulationMode;
    m_app.ui().message(s.simulationMode ? "Simulation mode is on!" : "Simulation mode is off!", "Warning",
                       OperatorUi::Icon::Warning);
}

void CMainFrame::onMeasurementParameters()
{
    CParametersDlg dlg(m_app, this);
    dlg.exec();
}

void CMainFrame::onChannelsConfiguration()
{
    CChannelDlgLogic logic(m_app.sequences(), m_app.ui(), m_app.settingsFile(CDELVA_App::kChannelsFileName));
    CChannelDlg dlg(logic, this);
    dlg.setSettingsFolder(QString::fromStdString(m_app.settingsFolder().string()));
    if (dlg.exec() == QDialog::Accepted) {
        // The slot map follows the edited tables before they go to the unit.
        m_app.RebuildChannels();
        // A non-zero result means the tables were not sent to the unit, which may also be absent.
        const int rc = logic.ok(m_app.unit(), m_app.channelSlotMap());
        if (rc != 0)
            m_app.ui().message("The channel configuration could not be sent to the control unit.", "Error",
                               OperatorUi::Icon::Error);
    } else {
        logic.cancel();
    }
    // Rebuilt after OK and after Cancel alike, so names and slots follow the tables now in force.
    m_app.RebuildChannels();
    refreshChannelTree();
}

void CMainFrame::refreshChannelTree()
{
    // Guarded because the tree may not have been created yet.
    if (m_channelTree)
        m_channelTree->refill(m_app.channelOrder().channelNames(), m_app.sequences().totalChannels());
}

void CMainFrame::onChannelsOrder()
{
    ChannelOrderTable& order = m_app.channelOrder();
    // The order table is sized to the current channel total before the dialog edits it.
    order.setChannelCount(m_app.sequences().totalChannels());
    // The slot list is computed from the tables each time the dialog calls this, not once here.
    CChannelOrder dlg(order, m_app.settingsFolder(), [this] { return SlotsFromTables(m_app.sequences()); }, this);
    dlg.setErrorSink([this](const std::string& text) { m_app.ui().message(text, "Error", OperatorUi::Icon::Error); });
    dlg.exec();
    // OK saved a valid order; Cancel reloaded the working copy. Either way the
    // names and the slot map follow the table now in force.
    m_app.RebuildChannels();
    refreshChannelTree();
}
