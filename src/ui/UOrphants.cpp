/*
 * Builds a dialog with a check-box tree and, on top of it, the XMLTV orphan dialogs.
 * TfrmTreeViewCheck lays out a splitter with a free top panel (FTop) above a toolbar and the tree.
 * It wires the toolbar actions to the check helpers and keeps the status bar count current through
 * UpdateCount, which also refreshes the actions. Only nodes at depth CheckLevel are counted,
 * checked all, inverted or deleted. TfrmDeleteOrphantsCustom puts help text in FTop and fills the
 * tree on its first show; its deletion only collects the checked XMLTV ids in ToDelete, which the
 * caller reads after accept.
 */
#include "ui/UOrphants.h"

#include "ui/UMessageBoxes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmTreeViewCheck::TfrmTreeViewCheck(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTreeViewCheck"));
    setWindowTitle(QStringLiteral("frmTreeViewCheck"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    FTop = new QWidget(splitter);
    auto* topLayout = new QVBoxLayout(FTop);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    auto* toolbar = new QToolBar(lower);
    toolbar->setObjectName(QStringLiteral("tbActions"));
    toolbar->setOrientation(Qt::Vertical);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tvTree = new QTreeWidget(lower);
    tvTree->setObjectName(QStringLiteral("tvTree"));
    tvTree->setHeaderHidden(true);
    // The dialog filters the tree's key presses so that Space and Shift+Up/Down toggle the current
    // node (see eventFilter).
    tvTree->installEventFilter(this);
    lowerLayout->addWidget(toolbar);
    lowerLayout->addWidget(tvTree, 1);
    splitter->addWidget(FTop);
    splitter->addWidget(lower);
    // When the window is resized only the lower pane (toolbar and tree) grows, and FTop keeps its
    // size.
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    // Adds each action to the toolbar and to the dialog itself. The local lambda is named
    // addAction, so the widget's own addAction has to be called by its qualified name.
    auto addAction = [&](QAction*& action, const char* name, const QString& text, const QKeySequence& key) {
        action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        toolbar->addAction(action);
        QWidget::addAction(action);
    };
    addAction(actCollapse, "actCollapse", QStringLiteral("Collapse tree"), QKeySequence(Qt::Key_F7));
    addAction(actExpand, "actExpand", QStringLiteral("Expand tree"), QKeySequence(Qt::Key_F5));
    addAction(actDeleteChecked, "actDeleteChecked", QStringLiteral("Delete Checked"),
              QKeySequence(Qt::CTRL | Qt::Key_Delete));
    addAction(actInvertChecking, "actInvertChecking", QStringLiteral("Invert Checking"),
              QKeySequence(Qt::CTRL | Qt::Key_I));
    addAction(actCheckAll, "actCheckAll", QStringLiteral("Check all"), QKeySequence(Qt::CTRL | Qt::Key_A));
    addAction(actUncheckAll, "actUncheckAll", QStringLiteral("Unchecl all"), QKeySequence(Qt::CTRL | Qt::Key_U));
    connect(actCollapse, &QAction::triggered, tvTree, &QTreeView::collapseAll);
    connect(actExpand, &QAction::triggered, tvTree, &QTreeView::expandAll);
    // Ctrl+Delete runs the virtual DeleteChecked, so in the orphan dialogs it collects ids rather
    // than removing nodes.
    connect(actDeleteChecked, &QAction::triggered, this, [this] { DeleteChecked(); });
    connect(actInvertChecking, &QAction::triggered, this, &TfrmTreeViewCheck::InvertChecking);
    connect(actCheckAll, &QAction::triggered, this, [this] { SetAllChecked(true); });
    connect(actUncheckAll, &QAction::triggered, this, [this] { SetAllChecked(false); });

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sbStatus"));
    status->setSizeGripEnabled(false);
    FCountPanel = new QLabel(status);
    FCountPanel->setObjectName(QStringLiteral("lblChecked"));
    status->addWidget(FCountPanel, 1);
    status->addWidget(new QLabel(QStringLiteral("Shift+Up/Down: Toggle checkboxes"), status), 1);
    layout->addWidget(status);
    // itemChanged fires for every change of a node, including changes made in code. FChanging
    // marks the ones SetChecked makes, so the count and callback run only once for those, in
    // SetChecked itself.
    connect(tvTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
        if (FChanging)
            return;
        // A click on the check box changed it.
        UpdateCount();
        if (FOnCheckingChanged)
            FOnCheckingChanged(node);
    });
    // Shows "Checked: 0" and disables Delete Checked while the tree is empty.
    UpdateCount();
}

void TfrmTreeViewCheck::ChecKUnCheckByNames(const QStringList&, bool)
{
}

// A node without a user check box counts as unchecked whatever its state, so placeholder nodes and
// the paired-channel children never count.
bool TfrmTreeViewCheck::IsChecked(const QTreeWidgetItem* node) const
{
    return (node->flags() & Qt::ItemIsUserCheckable) && node->checkState(0) == Qt::Checked;
}

// Does nothing for a node without a check box or one already in the wanted state, so
// FOnCheckingChanged fires only on a real change. FChanging is held around setCheckState so the
// itemChanged handler skips this change; the count and callback then follow once here.
void TfrmTreeViewCheck::SetChecked(QTreeWidgetItem* node, bool checked)
{
    if (!(node->flags() & Qt::ItemIsUserCheckable) || IsChecked(node) == checked)
        return;
    FChanging = true;
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    FChanging = false;
    UpdateCount();
    if (FOnCheckingChanged)
        FOnCheckingChanged(node);
}

void TfrmTreeViewCheck::ToggleNode(QTreeWidgetItem* node)
{
    if (node)
        SetChecked(node, !IsChecked(node));
}

// Collects the nodes at depth CheckLevel. The walk starts at the invisible root with level 0, so
// level 0 yields the top-level nodes, and CheckLevel 1 descends once and yields each top-level
// node's children. Shallower nodes are only passed through and never returned.
QList<QTreeWidgetItem*> TfrmTreeViewCheck::CheckNodes() const
{
    QList<QTreeWidgetItem*> nodes;
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* parent, int level) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (level == CheckLevel())
                nodes.append(parent->child(i));
            else
                walk(parent->child(i), level + 1);
        }
    };
    walk(tvTree->invisibleRootItem(), 0);
    return nodes;
}

// Each changed node recounts and fires FOnCheckingChanged on its own; nodes without a check box,
// or already in the wanted state, are left alone.
void TfrmTreeViewCheck::SetAllChecked(bool checked)
{
    for (QTreeWidgetItem* node : CheckNodes())
        SetChecked(node, checked);
}

// Toggles every node at CheckLevel, from last to first; a node without a check box stays as it is.
void TfrmTreeViewCheck::InvertChecking()
{
    const QList<QTreeWidgetItem*> nodes = CheckNodes();
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it)
        ToggleNode(*it);
}

// Counts over CheckNodes only, so a checked node at any other depth is not in the total.
void TfrmTreeViewCheck::UpdateCount()
{
    NumberOfChecked = 0;
    for (const QTreeWidgetItem* node : CheckNodes())
        NumberOfChecked += IsChecked(node) ? 1 : 0;
    FCountPanel->setText(QStringLiteral("Checked: ") + QString::number(NumberOfChecked));
    UpdateActions();
}

// Delete Checked is enabled only while at least one node is checked.
void TfrmTreeViewCheck::UpdateActions()
{
    actDeleteChecked->setEnabled(NumberOfChecked > 0);
}

// Asks once for all nodes, then deletes each checked node unless FOnDeleteNode is set and returns
// false; with no FOnDeleteNode, every checked node goes. All listed nodes sit at the same depth,
// so none contains another, and deleting one leaves the other pointers in the list valid.
void TfrmTreeViewCheck::DeleteChecked()
{
    if (!ConfirmBox(this, QStringLiteral("Delete checked items permanently?")))
        return;
    const QList<QTreeWidgetItem*> nodes = CheckNodes();
    for (auto it = nodes.crbegin(); it != nodes.crend(); ++it) {
        if (IsChecked(*it) && (!FOnDeleteNode || FOnDeleteNode(*it)))
            delete *it;
    }
    // Deleting a node fires no check change, so the count has to be taken again here.
    UpdateCount();
}

// Space toggles the current node and is consumed, so the tree does nothing more with it. Shift+Up
// and Shift+Down toggle the current node first, so holding Shift while moving checks or unchecks
// row after row. Arrows with any other modifiers are left to the tree.
bool TfrmTreeViewCheck::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tvTree && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool shiftMove =
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::ShiftModifier;
        if (key->key() == Qt::Key_Space || shiftMove) {
            ToggleNode(tvTree->currentItem());
            return key->key() == Qt::Key_Space; // Shift+Up/Down still move on
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace {

// One line of an orphan dialog's help text, with the colour it is shown in.
struct THelpLine
{
    const char* Text;
    Qt::GlobalColor Color;
};

// Holds what differs between the orphan dialogs: window title, object name, whether every orphan
// starts checked, and the help lines.
struct TOrphantKind
{
    const char* Caption;
    const char* Name;
    bool CheckAll;
    std::vector<THelpLine> Help;
};

// The table is indexed by the mode's value, so its three entries must stay in the order of
// TDeleteXMLTVOrphantsMode. The third ("Both") is the only kind that starts with every orphan
// checked.
const TOrphantKind& KindOf(TDeleteXMLTVOrphantsMode mode)
{
    static const TOrphantKind kinds[3] = {
        {"XMLTV Orphants <channel>",
         "frmDeleteOrphantsChannel",
         false,
         {{"A <channel> Orphant is an XMLTV channel (XMLTVID) which doesn't exist in the <channel> section of the "
           "XMLTV file.",
           Qt::red},
          {"However, there are <programme> nodes that uses that channel (XMLTVID).", Qt::blue},
          {"The XMLTV standard does not require a <channel> section to be present at all, so Tavo will support it.",
           Qt::black},
          {"However,only having an XMLTVID and not a display-name can make channel pairing very difficult.",
           Qt::black}}},
        {"XMLTV Orphants <programme>",
         "frmDeleteOrphantsProgramme",
         false,
         {{"A <programme> Orphant is an XMLTV channel (XMLTVID) that doesn't exist in any <programme> node of the "
           "XMLTV file.",
           Qt::red},
          {"However, it is defined in the <channel> section, which associates a display name to the XMLTVID.",
           Qt::blue},
          {"This could happen if your grabber for some reason failed to download EPG for that channel.", Qt::black}}},
        {"XMLTV Orphants \"Both\"",
         "frmDeleteOrphantsBoth",
         true,
         {{"A \"Both\" Orphant is an XMLTV channel (XMLTVID) that exists in the Pairing.xml but doesn't exist in the "
           "XMLTV file at all.",
           Qt::red},
          {"If the reason is that you deliberatly did not want that channel then delete it and its pairings.",
           Qt::black},
          {"If you are testing/using a new xmltv provider, you should exit Channel Pairing and rename Pairing.xml to "
           "Pairings.Oldprovider.xml.",
           Qt::black}}}};
    return kinds[mode];
}

} // namespace

// CheckAll and Orphants are set in the initializer list; the tree is filled on the first show, not
// here.
TfrmDeleteOrphantsCustom::TfrmDeleteOrphantsCustom(QWidget* parent, TDeleteXMLTVOrphantsMode mode,
                                                   const QStringList& orphants)
    : TfrmTreeViewCheck(parent), CheckAll(KindOf(mode).CheckAll), Orphants(SortedOrphants(orphants))
{
    const TOrphantKind& kind = KindOf(mode);
    setObjectName(QLatin1String(kind.Name));
    setWindowTitle(QLatin1String(kind.Caption));
    // The help goes into FTop, the room the base class leaves above the tree.
    reHelp = new QTextEdit(FTop);
    reHelp->setObjectName(QStringLiteral("reHelp"));
    reHelp->setReadOnly(true);
    reHelp->setMaximumHeight(120);
    // setTextColor applies to text added after it, so each help line is appended in its own
    // colour.
    for (const THelpLine& line : kind.Help) {
        reHelp->setTextColor(QColor(line.Color));
        reHelp->append(QString::fromUtf8(line.Text));
    }
    FTop->layout()->addWidget(reHelp);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* btnDelete = new QPushButton(QStringLiteral("&Delete Checked XMLTV Orphants"), this);
    btnDelete->setObjectName(QStringLiteral("btnDeleteChecked"));
    auto* btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnCancel);
    // Index 1 of the dialog's layout lies between the splitter and the status bar, so the buttons
    // sit below the tree.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, buttons);
    // Collects the checked ids into ToDelete and closes with accept, leaving the caller to act on
    // ToDelete; no node is removed here.
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        DeleteChecked();
        accept();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The tree is filled on the first show only; FFilled keeps later shows from rebuilding it and
// undoing the user's checks.
void TfrmDeleteOrphantsCustom::showEvent(QShowEvent* event)
{
    TfrmTreeViewCheck::showEvent(event);
    if (!FFilled) {
        FFilled = true;
        FillTree();
    }
}

// Each orphan id becomes a checkable top-level node. It is labelled with the channel's display
// name when FindXMLTVChannel finds the channel, otherwise with the bare id, and the id itself is
// kept in Qt::UserRole for DeleteChecked. Its children name the paired DVBViewer channels and
// carry no check box.
void TfrmDeleteOrphantsCustom::FillTree()
{
    tvTree->clear();
    NoOrphants = Orphants.isEmpty();
    // With no orphans, a single uncheckable placeholder is shown and every action is disabled, so
    // nothing can be checked or deleted.
    if (NoOrphants) {
        auto* none = new QTreeWidgetItem(tvTree, QStringList{QStringLiteral("<No Orphants of this type Found>")});
        none->setFlags(none->flags() & ~Qt::ItemIsUserCheckable);
        UpdateCount();
        for (QAction* action :
             {actCollapse, actExpand, actDeleteChecked, actInvertChecking, actCheckAll, actUncheckAll})
            action->setEnabled(false);
        return;
    }
    for (const QString& id : std::as_const(Orphants)) {
        TXMLTVChannel* channel = FindXMLTVChannel(id);
        auto* node = new QTreeWidgetItem(tvTree, QStringList{channel ? channel->GetDisplayName(true) : id});
        node->setData(0, Qt::UserRole, id);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, CheckAll ? Qt::Checked : Qt::Unchecked);
        // An id with no known channel has no pairings to list.
        if (!channel)
            continue;
        QList<TDVBVChannel*> paired;
        GetPairedDVBVChannels(*channel, paired);
        for (const TDVBVChannel* dvbv : std::as_const(paired)) {
            auto* child = new QTreeWidgetItem(node, QStringList{dvbv->GetFullName()});
            child->setFlags(child->flags() & ~Qt::ItemIsUserCheckable);
        }
    }
    tvTree->expandAll();
    UpdateCount();
}

// Once the empty case has disabled the actions, a recount must not turn Delete Checked back on.
void TfrmDeleteOrphantsCustom::UpdateActions()
{
    if (!NoOrphants)
        actDeleteChecked->setEnabled(NumberOfChecked > 0);
}

// Unlike the base, asks for no confirmation and removes no node: it appends the UserRole id of
// each checked top-level node to ToDelete.
void TfrmDeleteOrphantsCustom::DeleteChecked()
{
    for (const QTreeWidgetItem* node : CheckNodes()) {
        if (IsChecked(node))
            ToDelete.append(node->data(0, Qt::UserRole).toString());
    }
}
