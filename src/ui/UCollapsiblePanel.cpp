/*
 * Two compound controls. TCollapsiblePanel stacks a full-width bold header button over a content
 * widget, hides the content while collapsed and flips the state on each click. TRadioGroup fills a
 * group box with one radio button per item, the button id being the item index, and reports a
 * newly chosen index through ItemIndexChanged.
 */
#include "ui/UCollapsiblePanel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

TCollapsiblePanel::TCollapsiblePanel(const QString& caption, QWidget* parent) : QWidget(parent)
{
    FHeader = new QToolButton(this);
    FHeader->setText(caption);
    FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FHeader->setAutoRaise(false);
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    FHeader->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding: 3px; }"));
    FContent = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeader);
    layout->addWidget(FContent);
    connect(FHeader, &QToolButton::clicked, this, [this] { SetCollapsed(!FCollapsed); });
    // Starts collapsed; as FCollapsed begins false, this call counts as a change and emits
    // CollapsedChanged before anything can be connected to it.
    SetCollapsed(true);
}

void TCollapsiblePanel::SetCollapsed(bool collapsed)
{
    // Arrow and visibility are set even when the state is unchanged; the signal comes only on a
    // real change.
    const bool changed = collapsed != FCollapsed;
    FCollapsed = collapsed;
    FHeader->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    FContent->setVisible(!collapsed);
    if (changed)
        emit CollapsedChanged(collapsed);
}

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent, bool horizontal)
    : QGroupBox(caption, parent)
{
    FGroup = new QButtonGroup(this);
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        FGroup->addButton(button, i);
        FButtons.append(button);
        layout->addWidget(button);
    }
    if (horizontal)
        layout->addStretch();
    // idToggled fires for the button turned off as well as the one turned on; only the latter
    // emits, so each choice gives one signal.
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit ItemIndexChanged(id);
    });
}

int TRadioGroup::ItemIndex() const
{
    return FGroup->checkedId();
}

void TRadioGroup::SetItemIndex(int index)
{
    if (index >= 0 && index < FButtons.size()) {
        FButtons.at(index)->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked, so exclusivity is off while every button is
    // cleared and back on afterwards.
    FGroup->setExclusive(false);
    for (QRadioButton* button : FButtons)
        button->setChecked(false);
    FGroup->setExclusive(true);
}

QRadioButton* TRadioGroup::Button(int index) const
{
    // An index out of range gives null.
    return FButtons.value(index);
}
