/*
 * Edits an EPG format: which information items appear in which display group, and per-item
 * options, loaded from and saved to an XML file. The window keeps no separate model: CurrentValues
 * reads the tree and every control registered in FControls into a TFormatValues, and ShowValues
 * writes one back, so load and save both pass through these two. Items are dragged from the
 * information list into the group tree, or moved within it; TFormatGroupTree only forwards drag
 * checks and drops to DropOnTree. The Save button's enabled state is the unsaved-changes flag, set
 * by any control change or tree edit and cleared after a load or save.
 */
#include "ui/UEPGFormat.h"

#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "ui/UEditJob.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/UMessageBoxes.h"
#include "ui/UScreenFit.h"
#include "ui/UVisuals.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("EPG Format Editor");
const QString FormatFilter = QStringLiteral("EPG Format files (*.xml)");
// Data role under which list rows and item nodes keep their item number; group nodes leave it
// unset, so NodeItem reads 0 for them.
constexpr int ItemRole = Qt::UserRole;

// Sets the object name and returns the widget, so a control can be created, named and stored in
// one expression.
template <typename T> T* Named(T* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

uint16_t NodeItem(const QTreeWidgetItem* node)
{
    // A null node gives 0 as well.
    return node ? uint16_t(node->data(0, ItemRole).toUInt()) : 0;
}

bool IsGroupNode(const QTreeWidgetItem* node)
{
    // Group nodes are exactly the top-level items; item nodes are only ever added as children of a
    // group.
    return node && !node->parent();
}

// The width at which a list shows its longest item whole, with room for its vertical scroll bar.
int WholeItemsWidth(const QListWidget* list)
{
    return list->sizeHintForColumn(0) + 2 * list->frameWidth() + list->verticalScrollBar()->sizeHint().width();
}

} // namespace

// The window decides and performs every drop through OnDrop; the move default only sets which
// action a drag proposes.
TFormatGroupTree::TFormatGroupTree(QWidget* parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // Dragging near the top or bottom edge scrolls one line at a time.
    setAutoScroll(true);
    setAutoScrollMargin(15);
}

void TFormatGroupTree::dragEnterEvent(QDragEnterEvent* event)
{
    // The base class enters the dragging state that scrolling near the edges needs.
    QTreeWidget::dragEnterEvent(event);
    // Only drags started inside the program have a source widget; drags from other programs are
    // refused here.
    if (event->source())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFormatGroupTree::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class scrolls near the edges.
    QTreeWidget::dragMoveEvent(event);
    // Each move over the tree asks OnDrop, with drop false, whether the node under the pointer
    // would take the dragged item; an empty area gives a null target, and without an OnDrop every
    // drag is refused.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (OnDrop && OnDrop(event->source(), target, false))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TFormatGroupTree::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The window moves the nodes itself; the base class must not remove the dragged one again.
    stopAutoScroll();
    setState(NoState);
    if (OnDrop && OnDrop(event->source(), target, true)) {
        // Reporting a copy keeps the view the drag came from, the list or this tree, from deleting
        // the dragged row once the drop ends, as it does after a move.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

TfrmEPGFormat::TfrmEPGFormat(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEPGFormat"));
    setWindowTitle(Caption);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    CreateControls();
    CreateTreeMenu();
    // The delivered file names are read once here; SaveToFile refuses to overwrite any of them.
    FDefEPGFormats = ReadDeliveredFormats(EPGFormatsFolder() + QStringLiteral("DefEPGFormats.txt"));
    resize(790, 502);
    // Restoring after the default resize lets a stored size and place win over it; the destructor
    // stores them again.
    RestoreWindowPosition(this, true);
}

TfrmEPGFormat::~TfrmEPGFormat()
{
    SaveWindowPosition(this, true);
}

void TfrmEPGFormat::CreateControls()
{
    auto* infoBox = new QGroupBox(QStringLiteral("Information"), this);
    lbInfo = Named(new QListWidget(infoBox), QStringLiteral("lbInfo"));
    lbInfo->setDragEnabled(true);
    lbInfo->setDragDropMode(QAbstractItemView::DragOnly);
    lbInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows follow FormatItems, the same order as the tabs added below, which is what lets the
    // currentRowChanged connection use a row number as the tab index.
    for (const TFormatItem& item : FormatItems) {
        auto* row = new QListWidgetItem(QString::fromLatin1(item.Name), lbInfo);
        row->setData(ItemRole, uint(item.Number));
    }
    (new QVBoxLayout(infoBox))->addWidget(lbInfo);

    auto* whereBox = new QGroupBox(QStringLiteral("Where to display information"), this);
    tvInfoGroups = Named(new TFormatGroupTree(whereBox), QStringLiteral("tvInfoGroups"));
    tvInfoGroups->setHeaderHidden(true);
    // Names keep their length; a narrow column scrolls sideways.
    tvInfoGroups->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tvInfoGroups->header()->setStretchLastSection(false);
    tvInfoGroups->setToolTip(QStringLiteral("Right click for menu"));
    tvInfoGroups->setContextMenuPolicy(Qt::CustomContextMenu);
    for (const char* name : DisplayGroupNames) {
        auto* group = new QTreeWidgetItem(tvInfoGroups, {QString::fromLatin1(name)});
        // Groups accept drops but cannot be dragged themselves.
        group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
    }
    tvInfoGroups->OnDrop = [this](QObject* source, QTreeWidgetItem* target, bool drop) {
        return DropOnTree(source, target, drop);
    };
    (new QVBoxLayout(whereBox))->addWidget(tvInfoGroups);

    auto* howBox = new QGroupBox(QStringLiteral("How to display information"), this);
    pcHowToDisplay = Named(new QTabWidget(howBox), QStringLiteral("pcHowToDisplay"));
    pcHowToDisplay->setUsesScrollButtons(true);
    // A single '&' in a tab text would be taken as a shortcut marker, so each one is doubled.
    for (const TFormatItem& item : FormatItems)
        pcHowToDisplay->addTab(CreatePage(item), QString::fromLatin1(item.Name).replace(QLatin1Char('&'), "&&"));
    (new QVBoxLayout(howBox))->addWidget(pcHowToDisplay);
    connect(lbInfo, &QListWidget::currentRowChanged, pcHowToDisplay, &QTabWidget::setCurrentIndex);

    btnOpen = Named(new QPushButton(QStringLiteral("&Open..."), this), QStringLiteral("btnOpen"));
    btnSave = Named(new QPushButton(QStringLiteral("&Save"), this), QStringLiteral("btnSave"));
    btnSaveAs = Named(new QPushButton(QStringLiteral("Save &As..."), this), QStringLiteral("btnSaveAs"));
    btnHelp = Named(new QPushButton(QStringLiteral("&Help"), this), QStringLiteral("btnHelp"));
    btnExit = Named(new QPushButton(QStringLiteral("E&xit"), this), QStringLiteral("btnExit"));
    // None of these buttons becomes the default, so Enter in an edit field neither saves nor
    // exits.
    for (QPushButton* b : {btnOpen, btnSave, btnSaveAs, btnHelp, btnExit})
        b->setAutoDefault(false);
    connect(btnOpen, &QPushButton::clicked, this, &TfrmEPGFormat::OpenClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmEPGFormat::SaveClick);
    connect(btnSaveAs, &QPushButton::clicked, this, &TfrmEPGFormat::SaveAsClick);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(htFormat); });
    connect(btnExit, &QPushButton::clicked, this, &TfrmEPGFormat::reject);

    // The item names show whole; the option pages take the rest. The user may move the borders.
    lbInfo->setMinimumWidth(WholeItemsWidth(lbInfo));
    auto* columns = Named(new QSplitter(Qt::Horizontal, this), QStringLiteral("spColumns"));
    columns->setChildrenCollapsible(false);
    columns->addWidget(infoBox);
    columns->addWidget(whereBox);
    columns->addWidget(howBox);
    columns->setStretchFactor(2, 1);
    // Start widths: the information box at its smallest, then 220 and 400 pixels; the stretch
    // factor gives any extra width to the option pages.
    columns->setSizes({infoBox->minimumSizeHint().width(), 220, 400});
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnSaveAs);
    buttons->addStretch();
    buttons->addWidget(btnHelp);
    buttons->addWidget(btnExit);
    auto* content = new QVBoxLayout;
    content->addWidget(columns);
    SetScrollingLayout(this, content, buttons);
    // Filling in the defaults fires the controls' change signals and enables Save, so it is
    // disabled again after.
    ShowValues(DefaultFormatValues());
    btnSave->setEnabled(false);
}

QWidget* TfrmEPGFormat::CreatePage(const TFormatItem& item)
{
    // Each page is named ts plus its item number and carries the number as its tag property.
    auto* page = Named(new QWidget, QStringLiteral("ts") + QString::number(item.Number));
    page->setProperty("tag", int(item.Number));
    auto* outer = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Long captions go above their field so that the fields keep a usable width.
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    outer->addLayout(form);
    QFormLayout* target = form;
    // Item 1057 puts all its form rows into a separate group box, leaving the plain form empty,
    // and gets an extra label at the bottom.
    if (item.Number == 1057) {
        auto* rules = new QGroupBox(QStringLiteral("Onscreen conversion rules"), page);
        target = new QFormLayout(rules);
        target->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        outer->addWidget(rules);
    }
    const QList<TFormatControl>& all = FormatControls();
    // Only the definitions of this item are taken, in the order FormatControls lists them.
    for (qsizetype i = 0; i < all.size(); ++i) {
        const TFormatControl& c = all[i];
        if (c.Item != item.Number)
            continue;
        if (c.Kind == TFormatControlKind::fckCheck) {
            auto* check = Named(new QCheckBox(c.Caption, page), c.Name);
            AddControl(c, check);
            // A check box followed by a list without a caption share a row.
            const bool pairs = i + 1 < all.size() && all[i + 1].Item == item.Number &&
                               all[i + 1].Kind == TFormatControlKind::fckChoice && all[i + 1].Caption.isEmpty();
            // For a check box definition directly followed by a caption-less choice of the same
            // item, both go in one row and i is advanced past the choice so the loop does not add
            // it twice.
            if (!pairs) {
                target->addRow(check);
                continue;
            }
            const TFormatControl& next = all[++i];
            auto* list = Named(new QComboBox(page), next.Name);
            list->addItems(next.Choices);
            AddControl(next, list);
            target->addRow(check, list);
        } else if (c.Kind == TFormatControlKind::fckEdit) {
            auto* edit = Named(new QLineEdit(page), c.Name);
            // This field takes at most one digit, or stays empty.
            if (c.Name == QLatin1String("edtMaxIgnoreChars")) {
                edit->setMaxLength(1);
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]?")), edit));
            }
            auto* label = new QLabel(c.Caption, page);
            label->setBuddy(edit);
            AddControl(c, edit);
            target->addRow(label, edit);
        } else if (c.Radio) {
            auto* box = Named(new QGroupBox(c.Caption, page), c.Name);
            auto* buttons = new QButtonGroup(box);
            auto* column = new QVBoxLayout(box);
            for (int k = 0; k < c.Choices.size(); ++k) {
                auto* radio = new QRadioButton(c.Choices[k], box);
                buttons->addButton(radio, k);
                column->addWidget(radio);
            }
            AddControl(c, box, buttons);
            outer->addWidget(box);
        } else {
            auto* list = Named(new QComboBox(page), c.Name);
            list->addItems(c.Choices);
            list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            auto* label = new QLabel(c.Caption, page);
            label->setBuddy(list);
            AddControl(c, list);
            target->addRow(label, list);
        }
    }
    if (item.Number == 1057)
        outer->addWidget(new QLabel(QStringLiteral("Define your Output in Episode (xmltv_ns)"), page));
    // The stretch keeps the controls at the top of a tall page.
    outer->addStretch();
    return page;
}

void TfrmEPGFormat::AddControl(const TFormatControl& control, QWidget* widget, QButtonGroup* buttons)
{
    // Keeps a pointer to the definition, valid only while the list FormatControls returned keeps
    // that element; every kind of control then reports any change through MarkChanged.
    FControls.append({&control, widget, buttons});
    if (auto* check = qobject_cast<QCheckBox*>(widget))
        connect(check, &QCheckBox::toggled, this, &TfrmEPGFormat::MarkChanged);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        connect(edit, &QLineEdit::textChanged, this, &TfrmEPGFormat::MarkChanged);
    else if (auto* list = qobject_cast<QComboBox*>(widget))
        connect(list, &QComboBox::currentIndexChanged, this, &TfrmEPGFormat::MarkChanged);
    else if (buttons)
        connect(buttons, &QButtonGroup::idToggled, this, &TfrmEPGFormat::MarkChanged);
}

void TfrmEPGFormat::CreateTreeMenu()
{
    pmTree = new QMenu(this);
    auto add = [this](const QString& text, const QKeySequence& key, void (TfrmEPGFormat::*slot)()) {
        QAction* action = pmTree->addAction(text);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding each action to the window as well makes its shortcut work while the menu is
        // closed.
        addAction(action);
        connect(action, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("&Expand Tree"), QKeySequence(Qt::Key_F9), &TfrmEPGFormat::ExpandTree);
    add(QStringLiteral("&Collapse Tree"), QKeySequence(Qt::Key_F10), &TfrmEPGFormat::CollapseTree);
    add(QStringLiteral("&Delete All subnodes"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
        &TfrmEPGFormat::DeleteAllSubnodes);
    add(QStringLiteral("D&elete Selected subnode"), QKeySequence(Qt::Key_Delete),
        &TfrmEPGFormat::DeleteSelectedSubnode);
    connect(tvInfoGroups, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // A right click first makes the node under the pointer current, so the delete entries act
        // on the node clicked.
        if (QTreeWidgetItem* node = tvInfoGroups->itemAt(pos))
            tvInfoGroups->setCurrentItem(node);
        pmTree->popup(tvInfoGroups->viewport()->mapToGlobal(pos));
    });
}

void TfrmEPGFormat::MarkChanged()
{
    // OpenClick and reject ask before discarding changes whenever this is on.
    btnSave->setEnabled(true);
}

QTreeWidgetItem* TfrmEPGFormat::GroupNode(int group) const
{
    // Group index g is top-level row g, as CreateControls adds the groups in DisplayGroupNames
    // order.
    return tvInfoGroups->topLevelItem(group);
}

QTreeWidgetItem* TfrmEPGFormat::NewItemNode(uint16_t item) const
{
    auto* node = new QTreeWidgetItem({ItemName(item)});
    node->setData(0, ItemRole, uint(item));
    // Item nodes can be dragged but carry no drop flag; a drop on one still reaches DropOnTree and
    // lands in front of it.
    node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
    return node;
}

TFormatValues TfrmEPGFormat::CurrentValues() const
{
    TFormatValues values;
    for (int g = 0; g < DisplayGroupCount; ++g) {
        const QTreeWidgetItem* group = GroupNode(g);
        for (int i = 0; i < group->childCount(); ++i)
            values.Groups[size_t(g)].append(NodeItem(group->child(i)));
    }
    // Each control's value is stored as text under its definition name: a check box as 1 or 0, an
    // edit as its text, a list as its index (the third entry gives 2) and a radio group as the
    // checked id, -1 when none is checked.
    for (const TControl& c : FControls) {
        QString value;
        if (auto* check = qobject_cast<QCheckBox*>(c.Widget))
            value = check->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        else if (auto* edit = qobject_cast<QLineEdit*>(c.Widget))
            value = edit->text();
        else if (auto* list = qobject_cast<QComboBox*>(c.Widget))
            value = QString::number(list->currentIndex());
        else if (c.Buttons)
            value = QString::number(c.Buttons->checkedId());
        // A second control with the same name would replace the first one's value.
        values.Values.insert(c.Definition->Name, value);
    }
    return values;
}

void TfrmEPGFormat::ShowValues(const TFormatValues& values)
{
    for (int g = 0; g < DisplayGroupCount; ++g) {
        QTreeWidgetItem* group = GroupNode(g);
        // The tree is rebuilt wholly from the values: every group loses all its nodes first.
        qDeleteAll(group->takeChildren());
        for (const uint16_t item : values.Groups[size_t(g)])
            group->addChild(NewItemNode(item));
    }
    for (const TControl& c : FControls) {
        const auto it = values.Values.constFind(c.Definition->Name);
        // Names absent from the values leave their control as it is.
        if (it == values.Values.cend())
            continue;
        if (auto* check = qobject_cast<QCheckBox*>(c.Widget))
            check->setChecked(it->toInt() != 0);
        else if (auto* edit = qobject_cast<QLineEdit*>(c.Widget))
            edit->setText(*it);
        else if (auto* list = qobject_cast<QComboBox*>(c.Widget))
            list->setCurrentIndex(it->toInt());
        else if (c.Buttons) {
            // An id with no button leaves the radio group unchanged.
            if (QAbstractButton* button = c.Buttons->button(it->toInt()))
                button->setChecked(true);
        }
    }
}

void TfrmEPGFormat::LoadFormatFile()
{
    const QString path = FormatFilePath(FormatFile);
    // A missing file is reported before anything on screen changes.
    if (!QFileInfo::exists(path))
        throw TavoException(QStringLiteral("ERROR: File does not exist: ") + path);
    // Starting from the values on screen means options the file lacks keep their current setting;
    // only the groups are emptied, so the tree holds just what the file lists.
    TFormatValues values = CurrentValues();
    try {
        TStrStrings store;
        store.AllowEmptyValues = true;
        store.LoadFromXMLFile(path);
        values.Groups = {};
        ReadFormatValues(store, values);
    } catch (const TavoException&) {
        setWindowTitle(Caption + QStringLiteral(" - ??"));
        throw TavoException(QStringLiteral("Error in file: ") + path);
    }
    ShowValues(values);
    setWindowTitle(Caption + QStringLiteral(" - ") + QFileInfo(path).fileName());
    // ShowValues fired the change signals; the state just loaded counts as saved.
    btnSave->setEnabled(false);
}

void TfrmEPGFormat::ShowErrorOf(const std::function<void()>& action)
{
    // Only TavoException is caught and shown in an error box; other exceptions pass through.
    try {
        action();
    } catch (const TavoException& e) {
        ErrorBox(this, e.Message());
    }
}

void TfrmEPGFormat::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The file is loaded at the first show rather than in the constructor, because
    // RunEPGFormatEditor sets FormatFile only after construction.
    if (FLoadedOnShow)
        return;
    FLoadedOnShow = true;
    ShowErrorOf([this] { LoadFormatFile(); });
}

bool TfrmEPGFormat::SaveToFile(const QString& path)
{
    // Delivered format files are refused with a list of them; false makes SaveAsClick keep the
    // previous file and title.
    if (IsDeliveredFormat(path, FDefEPGFormats)) {
        MessageError(this, QStringLiteral("Please do not overwrite delivered format files"),
                     QStringLiteral("The following files are delivered by the the Tavo installation and will be "
                                    "overwritten \u00edf you upgrade Tavo.\n\n") +
                         FDefEPGFormats.join(QLatin1Char('\n')));
        return false;
    }
    try {
        WriteFormatValues(CurrentValues()).SaveToXMLFile(path);
    } catch (const TavoException& e) {
        ErrorBox(this, e.Message());
        return false;
    }
    // Save is disabled only after a successful write; a failed one leaves the changes marked.
    btnSave->setEnabled(false);
    return true;
}

void TfrmEPGFormat::SaveClick()
{
    // With no file yet, Save works as Save As.
    if (FormatFile.isEmpty()) {
        SaveAsClick();
        return;
    }
    SaveToFile(FormatFilePath(FormatFile));
}

void TfrmEPGFormat::SaveAsClick()
{
    QString file = FileDialogs().SaveFile(this, QStringLiteral("Save EPG Format file as"), EPGFormatsFolder(),
                                          FormatFilter, QStringLiteral("xml"));
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    // The name always ends in .xml: mine.txt becomes mine.xml, and a.b.xml stays a.b.xml because
    // completeBaseName keeps a.b.
    file = info.dir().filePath(info.completeBaseName() + QStringLiteral(".xml"));
    // The overwrite question uses the adjusted name, which may differ from the one the dialog
    // returned.
    if (QFileInfo::exists(file) &&
        !ConfirmBox(this, QStringLiteral("File ") + file + QStringLiteral(" exists! Overwrite?"), true))
        return;
    if (!SaveToFile(file))
        return;
    // FormatFile and the title change only after a successful save.
    FormatFile = file;
    setWindowTitle(Caption + QStringLiteral(" - ") + QFileInfo(file).fileName());
}

void TfrmEPGFormat::OpenClick()
{
    if (btnSave->isEnabled() && !ConfirmBox(this, QStringLiteral("Changes are not saved!!! Load anyway?")))
        return;
    const QString file = FileDialogs().OpenFile(this, QStringLiteral("Open EPG Format file"), EPGFormatsFolder(),
                                                FormatFilter, QStringLiteral("xml"));
    if (file.isEmpty())
        return;
    // The new name is set before loading, as LoadFormatFile reads it from FormatFile.
    FormatFile = file;
    ShowErrorOf([this] { LoadFormatFile(); });
}

void TfrmEPGFormat::reject()
{
    // Exit, Esc and closing the window all come through here; returning without the base call
    // keeps the window open.
    if (btnSave->isEnabled() && !ConfirmBox(this, QStringLiteral("Changes are not saved!!! Exit anyway?")))
        return;
    QDialog::reject();
}

bool TfrmEPGFormat::CanDropItem(uint16_t item, const QTreeWidgetItem* target) const
{
    // A drop on an empty area (null target) or of an item with a negative ItemLogIndex is refused;
    // otherwise ItemAllowedInGroup decides for the target's group, which is the target itself or
    // the group it sits in.
    if (!target || ItemLogIndex(item) < 0)
        return false;
    const QTreeWidgetItem* group = IsGroupNode(target) ? target : target->parent();
    return ItemAllowedInGroup(item, tvInfoGroups->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(group)));
}

bool TfrmEPGFormat::DropListItem(uint16_t item, QTreeWidgetItem* target)
{
    if (!CanDropItem(item, target))
        return false;
    QTreeWidgetItem* node = NewItemNode(item);
    // On a group the new node goes last and the group opens; on an item node it goes in front of
    // that node.
    if (IsGroupNode(target)) {
        target->addChild(node);
        target->setExpanded(true);
    } else {
        target->parent()->insertChild(target->parent()->indexOfChild(target), node);
    }
    tvInfoGroups->setCurrentItem(node);
    MarkChanged();
    return true;
}

bool TfrmEPGFormat::DropTreeItem(QTreeWidgetItem* node, QTreeWidgetItem* target)
{
    // Group nodes cannot be moved, and an item node meets the same group rules as a list item.
    if (!node || IsGroupNode(node) || !CanDropItem(NodeItem(node), target))
        return false;
    // Dropping a node on itself is accepted and leaves the tree as it is.
    if (node == target)
        return true;
    // Removing first makes the target's index count without the node: with A, B, C in a group,
    // dropping A on C leaves C at index 1, so A goes to 1, giving B, A, C.
    node->parent()->removeChild(node);
    if (IsGroupNode(target))
        target->addChild(node);
    else
        target->parent()->insertChild(target->parent()->indexOfChild(target), node);
    tvInfoGroups->setCurrentItem(node);
    MarkChanged();
    return true;
}

bool TfrmEPGFormat::DropOnTree(QObject* source, QTreeWidgetItem* target, bool drop)
{
    if (source == lbInfo) {
        // The item is taken from the list's current row, not from the drag data.
        const QListWidgetItem* row = lbInfo->currentItem();
        if (!row)
            return false;
        const auto item = uint16_t(row->data(ItemRole).toUInt());
        return drop ? DropListItem(item, target) : CanDropItem(item, target);
    }
    if (source == tvInfoGroups) {
        // A tree drag likewise moves the tree's current node; a group node there is refused.
        QTreeWidgetItem* node = tvInfoGroups->currentItem();
        if (!node || IsGroupNode(node))
            return false;
        return drop ? DropTreeItem(node, target) : CanDropItem(NodeItem(node), target);
    }
    // Drags from any other widget are refused.
    return false;
}

void TfrmEPGFormat::DeleteSelectedSubnode()
{
    QTreeWidgetItem* node = tvInfoGroups->currentItem();
    // Acts only while the tree has focus and an item node is current; groups are never deleted.
    if (!tvInfoGroups->hasFocus() || !node || IsGroupNode(node))
        return;
    // Deleting the item takes it out of its group as well.
    delete node;
    MarkChanged();
}

void TfrmEPGFormat::DeleteAllSubnodes()
{
    if (!ConfirmBox(this, QStringLiteral("Delete all subnodes. Are you sure?"), true))
        return;
    bool any = false;
    for (int g = 0; g < DisplayGroupCount; ++g) {
        const QList<QTreeWidgetItem*> children = GroupNode(g)->takeChildren();
        // Save is marked only when some group had nodes.
        any = any || !children.isEmpty();
        qDeleteAll(children);
    }
    if (any)
        MarkChanged();
}

void TfrmEPGFormat::ExpandTree()
{
    // Focus moves to the tree so that a following Delete, which needs the tree focused, acts on
    // it.
    tvInfoGroups->setFocus();
    tvInfoGroups->expandAll();
}

void TfrmEPGFormat::CollapseTree()
{
    tvInfoGroups->setFocus();
    tvInfoGroups->collapseAll();
}

QString RunEPGFormatEditor(QWidget* parent, const QString& formatFile)
{
    // The editor is modal; however it closes, the file it last had is examined afterwards.
    TfrmEPGFormat editor(parent);
    editor.FormatFile = formatFile;
    editor.exec();
    const QFileInfo info(FormatFilePath(editor.FormatFile));
    // Only a file in the EPG formats folder is returned, and then by its bare name such as x.xml;
    // a file elsewhere gives an empty string.
    if (QDir(info.absolutePath()) != QDir(EPGFormatsFolder()))
        return QString();
    return info.fileName();
}

void InstallEPGFormatEditor()
{
    // Registers this editor as the one TfrmEditJob opens through its FormatEditor hook.
    TfrmEditJob::FormatEditor() = RunEPGFormatEditor;
}
