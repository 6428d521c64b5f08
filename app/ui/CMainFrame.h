#pragma once
// The main window: menus, toolbar with its three value fields, status bar
// panes, and the fixed splitter layout (channel tree left, radargram view top
// right, trace view below). Commands are QActions looked up by id; a command
// stays disabled until some part of the program registers a handler for it.

#include "CChannelTree.h"
#include "MainCommands.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>

class CDELVA_App;
class CHelpWindow;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CDELVA_App& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CDELVA_App& app() { return m_app; }

    // The action of a command id (menu, toolbar or key), or null.
    QAction* action(int id) const;
    // Makes a command live: `handler` runs on trigger; `enabled`, when given,
    // narrows the command's own enable rule. A toolbar button follows the
    // command it repeats unless it gets a handler of its own.
    void setCommandHandler(int id, std::function<void()> handler, std::function<bool()> enabled = {});
    // Re-evaluates every command's enabled state (also done by a timer).
    void updateCommandStates();

    // Recent files of the File menu: `open` runs when one is chosen (entries
    // stay disabled without it); addRecentFile puts a file at the top.
    void setRecentFileHandler(std::function<void(const std::string&)> open);
    void addRecentFile(const std::string& path);
    void removeRecentFile(const std::string& path);

    // Context the enable rules read; parts that know better override it.
    void setProfileOpenQuery(std::function<bool()> q) { m_profileOpen = std::move(q); }

    // The three panes of the client area; the frame takes ownership.
    void setLeftPane(QWidget* w);
    void setRadargramView(QWidget* w);
    void setTraceView(QWidget* w);
    QWidget* leftPane() const { return m_left; }
    // The channel tree of the left pane (null once another pane replaced it);
    // its showChannel(i) is the show-channel message.
    CChannelTree* channelTree() const { return m_channelTree; }
    void refreshChannelTree();
    QWidget* radargramView() const { return m_radargram; }
    QWidget* traceView() const { return m_trace; }

    // Toolbar value fields: positioning pane, measurement pane, workload gauge.
    QLineEdit* positioningField() const { return m_fields[0]; }
    QLineEdit* measurementField() const { return m_fields[1]; }
    QLineEdit* workloadField() const { return m_fields[2]; }
    // Status panes 59142..59146.
    QLabel* statusPane(int id) const;
    void setProjectName(const std::string& name);

    // The text after " >>> " in the title; "=" keeps the current one.
    void setTitleText(const std::string& text);
    QString titleText() const;

    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* toolsMenu() const { return m_toolsMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }

    // The help window at a topic (F1 and the toolbar: the start page).
    CHelpWindow* showHelp(int topic);
    CHelpWindow* helpWindow() const;

    // Link supervision tick, every 100 ms once started (restarting restarts).
    void startLinkTimer();
    QTimer* linkTimer() const { return m_linkTimer; }

signals:
    void linkTick();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void buildCommands();
    void buildLayout();
    void buildStatusBar();
    void applyLayout();
    void applyStretch();
    void replacePane(QWidget*& slot, QWidget* w, QSplitter* splitter, int index);
    void refreshRecentFiles();
    CommandContext context() const;

    void onExit();
    void onAbout();
    void onSimulationMode();
    void onMeasurementParameters();
    void onChannelsConfiguration();
    void onChannelsOrder();

    CDELVA_App& m_app;
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
    std::map<int, std::function<bool()>> m_enabled;
    std::function<bool()> m_profileOpen;
    std::function<void(const std::string&)> m_openRecent;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QAction* m_recentSeparator = nullptr;
    std::vector<QAction*> m_recentActions;
    QSplitter* m_outer = nullptr;
    QSplitter* m_right = nullptr;
    QWidget* m_left = nullptr;
    QPointer<CChannelTree> m_channelTree;

    QPointer<CHelpWindow> m_help;
    QWidget* m_radargram = nullptr;
    QWidget* m_trace = nullptr;
    QLineEdit* m_fields[3] = {};
    std::map<int, QLabel*> m_panes;
    QTimer* m_linkTimer = nullptr;
    QTimer* m_idleTimer = nullptr;
    std::string m_titleText;
    bool m_exiting = false;
};
