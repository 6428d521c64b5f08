/*
 * Builds the channel tree and turns a click on it into a channel index. refill() rebuilds the
 * whole tree as one root item with a child per channel name. onSelection() emits showChannel with
 * the chosen child's position under that root. Choosing the root moves the selection to its first
 * child, which emits for channel 0.
 */
#include "CChannelTree.h"

#include <algorithm>

CChannelTree::CChannelTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CChannelTree::onSelection);
    // Starts with an empty root, so m_root is set before the first selection can arrive.
    refill({}, 0);
}

void CChannelTree::refill(const std::vector<std::string>& names, int count)
{
    // Signals stay blocked while clear() deletes the old items and the root is replaced, so
    // onSelection never runs against a half-built tree.
    const QSignalBlocker block(this);
    clear();
    m_root = new QTreeWidgetItem(this, QStringList(QStringLiteral("Channels:")));
    // count is clamped to [0, names.size()]: a count of 5 with 3 names shows 3 children, and a
    // negative count shows none.
    const int n = std::clamp(count, 0, static_cast<int>(names.size()));
    for (int i = 0; i < n; ++i)
        new QTreeWidgetItem(m_root, QStringList(QString::fromStdString(names[i])));
    m_root->setExpanded(true);
}

void CChannelTree::onSelection()
{
    const auto items = selectedItems();
    if (items.isEmpty())
        return;
    QTreeWidgetItem* item = items.front();
    if (item == m_root) {
        // The root stands for its first channel.
        if (m_root->childCount() > 0)
            setCurrentItem(m_root->child(0));
        return;
    }
    // indexOfChild gives -1 for an item that is not a direct child of the root, and such an item
    // is ignored.
    const int index = m_root->indexOfChild(item);
    if (index >= 0)
        emit showChannel(index);
}
