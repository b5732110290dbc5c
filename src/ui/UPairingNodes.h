/*
 * Lets the pairing sources read and walk tree nodes the same way: a node's channel pointer, kind
 * and icon index sit in user roles of column 0, and the helpers give a node's depth, a sorted
 * order and a flat list.
 */
#pragma once

// Node data and tree walks shared by the pairing window's source files.
#include <QList>
#include <QString>
#include <QTreeWidgetItem>

#include <algorithm>

namespace PairingNodes {

constexpr int RoleChannel = Qt::UserRole;
constexpr int RoleKind = Qt::UserRole + 1;
constexpr int RoleIcon = Qt::UserRole + 2;
constexpr int KindXMLTV = 1;
constexpr int KindDVBV = 2;

// Top-level items have no parent, so they count as level 0.
inline int Level(const QTreeWidgetItem* node)
{
    int level = 0;
    for (const QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent())
        ++level;
    return level;
}

// Children are taken out, sorted by lowercased text and put back; the stable sort keeps equal
// names in their old order.
inline void SortChildren(QTreeWidgetItem* parent, bool recursive)
{
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    std::stable_sort(children.begin(), children.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return QString::localeAwareCompare(a->text(0).toLower(), b->text(0).toLower()) < 0;
    });
    parent->addChildren(children);
    if (recursive) {
        for (QTreeWidgetItem* child : children)
            SortChildren(child, true);
    }
}

// Depth-first, each parent before its children; callers line up indexes in this order.
inline void CollectNodes(QTreeWidgetItem* parent, QList<QTreeWidgetItem*>& nodes)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        nodes.append(parent->child(i));
        CollectNodes(parent->child(i), nodes);
    }
}

} // namespace PairingNodes
