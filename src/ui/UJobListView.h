#pragma once

#include <QHash>
#include <QTreeWidget>

struct TJobSettings;

// The job list: a report-style list whose rows can be dragged onto other rows of the same list. The list
// does not move rows itself; it reports the move so that the job list and the rows change together.
class TJobListView final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit TJobListView(QWidget* parent = nullptr);

    // Drops the current row at pos (viewport coordinates): on the row there, or below the last row.
    void DropAt(const QPoint& pos);

    // Shows a job in row item: the texts of its cells, each with its full text (paths with their folder) as tool tip.
    static void SetJobTexts(QTreeWidgetItem* item, const TJobSettings& job);

    // Gives the width the user's column widths leave empty to the columns with texts (file, grabber, parameters),
    // in proportion to their widths; a narrower list gives it back. Spreading() tells while it happens.
    void UseSpareWidth();
    bool Spreading() const { return FSpreading; }
    // The widths the user gave the columns (or that were given back from the visuals file), without the spare.
    QList<int> UserWidths() const;

signals:
    // The job of row from was dropped on row to; to is -1 when it was dropped below the last row.
    void JobDropped(int from, int to);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool FromThisList(const QDropEvent* event) const;

    bool FSpreading = false;
    QHash<int, int> FUserWidths;
};
