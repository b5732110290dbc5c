#pragma once

#include <QTreeWidget>

// The job list: a report-style list whose rows can be dragged onto other rows of the same list. The list
// does not move rows itself; it reports the move so that the job list and the rows change together.
class TJobListView final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TJobListView(QWidget* parent = nullptr);

    // Drops the current row at pos (viewport coordinates): on the row there, or below the last row.
    void DropAt(const QPoint& pos);

signals:
    // The job of row from was dropped on row to; to is -1 when it was dropped below the last row.
    void JobDropped(int from, int to);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool FromThisList(const QDropEvent* event) const;
};
