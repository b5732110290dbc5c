#include "ui/UJobListView.h"

#include "jobs/UJobList.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

const QString RowsFormat = QStringLiteral("application/x-qabstractitemmodeldatalist");

// The columns that take the width the others leave: their texts are paths and parameters.
constexpr int SpreadColumns[] = {0, 1, 2};

// A grabber's full text: the masked text stays masked, a URL is shown as it is, a program with its folder.
QString FullGrabberText(const TJobSettings& job, const QString& shown)
{
    if (job.EncryptURL || job.Grabber.isEmpty() || IsURL(job.Grabber))
        return shown;
    return ResolveDataPath(job.Grabber);
}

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
    // A path's end (the file name) tells most; its middle goes first.
    setTextElideMode(Qt::ElideMiddle);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!FSpreading)
            FUserWidths.insert(column, size);
    });
}

void TJobListView::SetJobTexts(QTreeWidgetItem* item, const TJobSettings& job)
{
    const TJobRowTexts texts = JobRowTexts(job);
    const QString cells[] = {texts.XMLTVData, texts.Grabber, texts.Parameters, texts.Import};
    const QString tips[] = {ResolveDataPath(job.GrabbedFile), FullGrabberText(job, texts.Grabber), texts.Parameters,
                            texts.Import};
    for (int column = 0; column < 4; ++column) {
        item->setText(column, cells[column]);
        item->setToolTip(column, tips[column]);
    }
}

QList<int> TJobListView::UserWidths() const
{
    QList<int> widths;
    for (int i = 0; i < header()->count(); ++i)
        widths.append(FUserWidths.value(i, header()->sectionSize(i)));
    return widths;
}

void TJobListView::UseSpareWidth()
{
    const QList<int> widths = UserWidths();
    int used = 0;
    int spreadWidth = 0;
    for (int i = 0; i < widths.size(); ++i) {
        used += widths.at(i);
        spreadWidth += std::count(std::begin(SpreadColumns), std::end(SpreadColumns), i) ? widths.at(i) : 0;
    }
    // Room stays for a vertical scroll bar, so that rows added later do not make the list scroll sideways.
    const int spare = std::max(0, contentsRect().width() - verticalScrollBar()->sizeHint().width() - used);
    FSpreading = true;
    int given = 0;
    for (int i = 0; i < widths.size(); ++i) {
        const bool spreads = spreadWidth > 0 && std::count(std::begin(SpreadColumns), std::end(SpreadColumns), i);
        const bool last = i == SpreadColumns[std::size(SpreadColumns) - 1];
        int extra = 0;
        if (spreads)
            extra = last ? spare - given : static_cast<int>(qint64(spare) * widths.at(i) / spreadWidth);
        header()->resizeSection(i, widths.at(i) + extra);
        given += extra;
    }
    FSpreading = false;
}

void TJobListView::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    UseSpareWidth();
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
