#pragma once

#include <QGroupBox>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QRadioButton;
class QToolButton;

// A panel with a header bar that folds its content away. The header button is the panel's only
// control while it is collapsed.
class TCollapsiblePanel final : public QWidget
{
    Q_OBJECT

public:
    TCollapsiblePanel(const QString& caption, QWidget* parent = nullptr);

    QWidget* Content() const { return FContent; }
    bool Collapsed() const { return FCollapsed; }
    void SetCollapsed(bool collapsed);
    QToolButton* Header() const { return FHeader; }

signals:
    void CollapsedChanged(bool collapsed);

private:
    QToolButton* FHeader = nullptr;
    QWidget* FContent = nullptr;
    bool FCollapsed = false;
};

// A titled group of radio buttons with one chosen item, as a single control.
class TRadioGroup final : public QGroupBox
{
    Q_OBJECT

public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr, bool horizontal = false);

    // -1 when no item is chosen.
    int ItemIndex() const;
    // An index outside the items chooses none.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const;
    int Count() const { return static_cast<int>(FButtons.size()); }

signals:
    void ItemIndexChanged(int index);

private:
    QButtonGroup* FGroup = nullptr;
    QList<QRadioButton*> FButtons;
};
