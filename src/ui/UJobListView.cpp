#include "ui/UJobListView.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>

namespace {
const QString RowsFormat = QStringLiteral("application/x-qabstractitemmodeldatalist");
}

TJobListView::TJobListView(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    header()->setSectionsMovable(false);
    header()->setSortIndicatorShown(false);
    // Grid lines between cells, as a report list has them.
    setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid palette(midlight); "
                                 "border-bottom: 1px solid palette(midlight); }"));
}

bool TJobListView::FromThisList(const QDropEvent* event) const
{
    // Qt reports no source for a drag that was not started by a widget of this program.
    return event->source() == this || (!event->source() && event->mimeData()->hasFormat(RowsFormat));
}

void TJobListView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!FromThisList(event)) {
        event->ignore();
        return;
    }
    QTreeWidget::dragEnterEvent(event);
}

void TJobListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!FromThisList(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TJobListView::dropEvent(QDropEvent* event)
{
    if (!FromThisList(event)) {
        event->ignore();
        return;
    }
    // The rows are rebuilt by whoever moves the job; Qt must not remove the dragged row on its own.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    DropAt(event->position().toPoint());
}

void TJobListView::DropAt(const QPoint& pos)
{
    const QModelIndex source = currentIndex();
    const QModelIndex target = indexAt(pos);
    if (source.isValid())
        emit JobDropped(source.row(), target.isValid() ? target.row() : -1);
}
