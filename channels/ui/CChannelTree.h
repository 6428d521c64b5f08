#pragma once
// The channel tree of the main window's left pane: "Channels:" with one child
// per channel. Choosing a channel emits showChannel(i), the show-channel
// message of the main window.

#include <QTreeWidget>

#include <string>
#include <vector>

class CChannelTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CChannelTree(QWidget* parent = nullptr);

    // Rebuilds the tree with the first `count` names.
    void refill(const std::vector<std::string>& names, int count);
    QTreeWidgetItem* root() const { return m_root; }

signals:
    void showChannel(int channel);

private:
    void onSelection();

    QTreeWidgetItem* m_root = nullptr;
};
