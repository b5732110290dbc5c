#include "ui/UJobListView.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

const QString RowsFormat = QStringLiteral("application/x-qabstractitemmodeldatalist");

// Grid lines between cells, as a report list has them, drawn over what the style drew. A style sheet rule for
// the items would do it too, but then the style sheet paints the items itself and loses the selection's
// background while the text keeps the selection's colour: the selected row shows white on white.
class TGridLineDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect& cell = option.rect;
        painter->save();
        painter->setPen(option.palette.color(QPalette::Midlight));
        painter->drawLine(cell.topRight(), cell.bottomRight());
        painter->drawLine(cell.bottomLeft(), cell.bottomRight());
        painter->restore();
    }
};

} // namespace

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
    setItemDelegate(new TGridLineDelegate(this));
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
