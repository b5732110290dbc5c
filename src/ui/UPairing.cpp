/*
 * Builds and runs the modal window in which XMLTV channels are paired with DVBViewer channels,
 * shown as two trees side by side. A pairing appears under the XMLTV channel node as a DVBViewer
 * child and under the DVBViewer channel node as an XMLTV child, so each pair or unpair step edits
 * both trees along with the pair store (AddPair, DeletePair). Left mouse releases on either tree's
 * viewport reach the window through its event filter and become pair, unpair or timing requests,
 * while menus and function keys rebuild, sort, search or filter the trees. Any change enables the
 * Save button, whose enabled state is the unsaved-changes flag checked on close.
 */
#include "ui/UPairing.h"

#include "pairing/UPairingsFile.h"
#include "pairing/USuggestedPairs.h"
#include "ui/UHelp.h"
#include "ui/ULogViewer.h"
#include "ui/UMain.h"
#include "ui/UMessageBoxes.h"
#include "ui/UOrphants.h"
#include "ui/UPairSearch.h"
#include "ui/UPairingDialogs.h"
#include "ui/UPairingIcons.h"
#include "ui/UPairingNodes.h"
#include "ui/USuggestPairs.h"
#include "ui/UTaskDialog.h"
#include "ui/UVisuals.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace PairingNodes;

namespace {

// Settings key for the XMLTV panel width: the constructor reads it back and done writes it.
const QString PnlXMLTVWidthKey = QStringLiteral("pnlXMLTV.Width");

// Deletes the first child of parent for which test returns true, then stops, so any later matches
// stay. A null parent does nothing.
void RemoveChildWhere(QTreeWidgetItem* parent, const std::function<bool(const QTreeWidgetItem*)>& test)
{
    if (!parent)
        return;
    for (int i = 0; i < parent->childCount(); ++i) {
        if (test(parent->child(i))) {
            // takeChild detaches the item from the tree before delete frees it; returning at once
            // means the loop never reads the shortened child list.
            delete parent->takeChild(i);
            return;
        }
    }
}

// The automatic pairing run over the window's trees, in tree order.
class TTreeAutoPairTarget final : public TAutoPairTarget
{
public:
    // Takes the top-level XMLTV nodes and the DVBViewer channel nodes once, so the indexes x and d
    // stay fixed for the whole run even while Pair adds child nodes under them.
    explicit TTreeAutoPairTarget(TfrmPairing& window) : FWindow(window)
    {
        QTreeWidget* tree = window.XMLTVTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            FX.append(tree->topLevelItem(i));
        FD = window.DVBVChannelNodes();
    }
    int XMLTVCount() const override { return static_cast<int>(FX.size()); }
    const TXMLTVChannel* XMLTV(int x) const override { return TfrmPairing::XMLTVOf(FX[x]); }
    // A channel counts as paired when its node has any child, since every pairing node sits under
    // its channel node.
    bool XMLTVHasPairings(int x) const override { return FX[x]->childCount() > 0; }
    int DVBVCount() const override { return static_cast<int>(FD.size()); }
    const TDVBVChannel* DVBV(int d) const override { return TfrmPairing::DVBVOf(FD[d]); }
    bool DVBVHasPairings(int d) const override { return FD[d]->childCount() > 0; }
    // Checks the tree, not the pair store: true when the DVBViewer node already has a child for
    // this XMLTV channel.
    bool IsPairedVisual(int x, int d) const override { return FWindow.IsDVBVPairedVisual(FX[x], FD[d]); }
    void Pair(int x, int d) override { FWindow.DoPair(FX[x], FD[d]); }
    // Scrolls both trees to the candidate pair so the user can see it, then asks with a
    // stop-and-ignore choice and with No as the default answer.
    TAskPairAnswer Ask(int x, int d, const QString& caption) override
    {
        FWindow.XMLTVTree()->scrollToItem(FX[x]);
        FWindow.DVBVTree()->scrollToItem(FD[d]);
        TAskPairRequest request{caption, TfrmPairing::GetFullXMLTVChannelName(*XMLTV(x)),
                                TfrmPairing::GetFullDVBVChannelName(*DVBV(d))};
        request.StopAndIgnore = true;
        request.DefaultNo = true;
        return AskPair(&FWindow, request);
    }

private:
    TfrmPairing& FWindow;
    QList<QTreeWidgetItem*> FX;
    QList<QTreeWidgetItem*> FD;
};

} // namespace

// Picks one of eight icons from three flags, radio before TV, then encrypted, then favourite; an
// encrypted radio favourite gives piRadioEncryptedFavorite, a plain TV channel piTV.
int DVBVChannelIcon(const TDVBVChannel& channel)
{
    if (channel.IsRadio) {
        if (channel.IsEncrypted)
            return channel.IsFavorite ? piRadioEncryptedFavorite : piRadioEncrypted;
        return channel.IsFavorite ? piRadioFavorite : piRadio;
    }
    if (channel.IsEncrypted)
        return channel.IsFavorite ? piTVEncryptedFavorite : piTVEncrypted;
    return channel.IsFavorite ? piTVFavorite : piTV;
}

// Controls must exist before the menus, because BuildMenus connects actions to tvXMLTV and tvDVBV;
// the hide filters and the found index are reset before BuildAll fills the trees from them.
TfrmPairing::TfrmPairing(QWidget* parent, TfrmParingLog* log, QString progressText)
    : QDialog(parent), FLog(log), FProgressText(std::move(progressText))
{
    setObjectName(QStringLiteral("frmPairing"));
    setWindowTitle(QStringLiteral("Pairing of XMLTV Channels and DVBViewer Channels"));
    setMinimumSize(300, 300);
    resize(1000, 640);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    BuildControls();
    BuildMenus();
    FDVBVHideFilter = 0;
    FXMLTVHideFilter = 0;
    FDVBVFoundIndex = -1;
    BuildAll();
    RestoreWindowPosition(this, true);
    // Without Visuals the XMLTV panel starts 420 pixels wide and the DVBViewer panel gets the rest
    // of the window, at least 100 pixels; at the default width 1000 that is 420 and 580.
    const int width = Visuals() ? Visuals()->ReadSize(this, PnlXMLTVWidthKey, 420) : 420;
    FSplitter->setSizes({width, std::max(100, this->width() - width)});
}

// Hands the borrowed log window back first; otherwise it would be destroyed with this window as
// one of its children.
TfrmPairing::~TfrmPairing()
{
    ReturnLog();
}

// While this modal window is open, only its own child windows take input; the log window becomes one for the
// time, and goes back to its owner afterwards.
void TfrmPairing::ReturnLog()
{
    // Does nothing unless FLogOwner records a borrow; clearing it makes the second call, from done
    // and then from the destructor, do nothing.
    if (!FLog || !FLogOwner)
        return;
    FLog->hide();
    // setParent resets the window flags, so the current flags are passed back in to keep the log a
    // window of its own.
    FLog->setParent(FLogOwner, FLog->windowFlags());
    FLogOwner = nullptr;
}

// Lays out a left column of orphan and action buttons, a splitter holding the XMLTV and DVBViewer
// trees, and a bottom row with Save, Help and Exit.
void TfrmPairing::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);

    auto* pnlLeft = new QWidget(this);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    auto* orphants = new QGroupBox(QStringLiteral("XMLTV Orphants"), pnlLeft);
    auto* orphantsLayout = new QVBoxLayout(orphants);
    // Each orphan row has a button that opens the orphan dialog for its mode and a hidden red
    // count label; the label is returned so UpdateOrphantIndicators can fill and show it.
    auto addOrphantButton = [&](const char* name, const QString& text, const char* labelName,
                                TDeleteXMLTVOrphantsMode mode) {
        auto* row = new QHBoxLayout;
        auto* button = new QPushButton(text, orphants);
        button->setObjectName(QLatin1String(name));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* label = new QLabel(orphants);
        label->setObjectName(QLatin1String(labelName));
        label->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
        label->setToolTip(QStringLiteral("You have Orphants!"));
        label->setMinimumWidth(28);
        label->setVisible(false);
        row->addWidget(button);
        row->addWidget(label);
        orphantsLayout->addLayout(row);
        connect(button, &QPushButton::clicked, this, [this, mode] { ShowOrphants(mode); });
        return label;
    };
    lblOrphantsChannel =
        addOrphantButton("btnOrphantsChannel", QStringLiteral("<&channel>..."), "lblOrphantsChannel", dxNotInChannels);
    lblOrphantsProgramme = addOrphantButton("btnOrphantsProgramme", QStringLiteral("<p&rogramme>..."),
                                            "lblOrphantsProgramme", dxNotInProgramme);
    lblOrphantsBoth = addOrphantButton("btnOrphantsBoth", QStringLiteral("&Both..."), "lblOrphantsBoth", dxNoWhere);
    left->addWidget(orphants);
    auto addLeftButton = [&](const char* name, const QString& text, void (TfrmPairing::*slot)()) {
        auto* button = new QPushButton(text, pnlLeft);
        button->setObjectName(QLatin1String(name));
        left->addWidget(button);
        connect(button, &QPushButton::clicked, this, slot);
    };
    addLeftButton("btnPairingsLog", QStringLiteral("Pairings &Log..."), &TfrmPairing::btnPairingsLogClick);
    addLeftButton("btnUnpairAll", QStringLiteral("&Unpair All"), &TfrmPairing::btnUnpairAllClick);
    addLeftButton("btnPairSearch", QStringLiteral("Pair &Search..."), &TfrmPairing::btnPairSearchClick);
    addLeftButton("btnAutoPair", QStringLiteral("Auto &Pair..."), &TfrmPairing::btnAutoPairClick);
    addLeftButton("btnSuggestPairs", QStringLiteral("Su&ggest Pairs..."), &TfrmPairing::btnSuggestPairsClick);
    left->addStretch();
    body->addWidget(pnlLeft);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setChildrenCollapsible(false);
    // Builds one titled tree panel in the splitter and hands the new title label and tree back
    // through the pointer arguments.
    auto makeTreePanel = [&](const char* panelName, const char* titleName, const char* treeName, QLabel** title,
                             QTreeWidget** tree) {
        auto* panel = new QWidget(FSplitter);
        panel->setObjectName(QLatin1String(panelName));
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        *title = new QLabel(panel);
        (*title)->setObjectName(QLatin1String(titleName));
        (*title)->setAlignment(Qt::AlignCenter);
        (*title)->setFrameShape(QFrame::StyledPanel);
        (*title)->setMinimumHeight(24);
        QFont bold = (*title)->font();
        bold.setBold(true);
        (*title)->setFont(bold);
        *tree = new QTreeWidget(panel);
        (*tree)->setObjectName(QLatin1String(treeName));
        (*tree)->setHeaderHidden(true);
        (*tree)->setEditTriggers(QAbstractItemView::NoEditTriggers);
        (*tree)->setContextMenuPolicy(Qt::CustomContextMenu);
        (*tree)->setIconSize(QSize(16, 16));
        (*tree)->viewport()->installEventFilter(this);
        panelLayout->addWidget(*title);
        panelLayout->addWidget(*tree);
        FSplitter->addWidget(panel);
        return panel;
    };
    pnlXMLTV = makeTreePanel("pnlXMLTV", "pnlXMLTVTop", "tvXMLTV", &pnlXMLTVTop, &tvXMLTV);
    // The DVBViewer title is fixed text, while UpdateOrphantIndicators rewrites the XMLTV title
    // with the channel count.
    QLabel* dvbvTitle = nullptr;
    makeTreePanel("pnlDVBV", "pnlDVBVTop", "tvDVBV", &dvbvTitle, &tvDVBV);
    dvbvTitle->setText(QStringLiteral("DVBViewer Channels"));
    body->addWidget(FSplitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnSave = new QPushButton(QStringLiteral("S&ave"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Save starts disabled and only SetModified enables it; done reads its state to decide whether
    // to ask about unsaved pairings.
    btnSave->setEnabled(false);
    auto* btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto* btnExit = new QPushButton(QStringLiteral("E&xit"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Auto-default is off for all three buttons, so Enter inside a tree does not press Save or
    // Exit.
    for (QPushButton* button : {btnSave, btnHelp, btnExit}) {
        button->setAutoDefault(false);
        bottom->addWidget(button);
    }
    layout->addLayout(bottom);
    connect(btnSave, &QPushButton::clicked, this, &TfrmPairing::btnSaveClick);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(htPairing); });
    connect(btnExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(tvXMLTV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmXMLTV->popup(tvXMLTV->viewport()->mapToGlobal(pos)); });
    connect(tvDVBV, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmDVBV->popup(tvDVBV->viewport()->mapToGlobal(pos)); });
}

// Creates a named menu action, optionally checkable and checked, and returns it for connecting.
QAction* TfrmPairing::AddAction(QMenu* menu, const char* name, const QString& text, bool checkable, bool checked)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setCheckable(checkable);
    action->setChecked(checked);
    // Keys act whichever control has the focus.
    addAction(action);
    return action;
}

// Builds both context menus with F2 to F10 bound to their actions, and binds Delete to unpairing
// the selected pairing node in the XMLTV tree.
void TfrmPairing::BuildMenus()
{
    pmXMLTV = new QMenu(this);
    pmXMLTV->setObjectName(QStringLiteral("pmXMLTV"));
    connect(AddAction(pmXMLTV, "miXExpand", QStringLiteral("&Expand Tree")), &QAction::triggered, tvXMLTV,
            &QTreeView::expandAll);
    connect(AddAction(pmXMLTV, "miXCollapse", QStringLiteral("&Collapse Tree")), &QAction::triggered, tvXMLTV,
            &QTreeView::collapseAll);
    pmXMLTV->addSeparator();
    miXShowID = AddAction(pmXMLTV, "miXShowID", QStringLiteral("Show [&XMLTV ID]"), true);
    miXShowID->setShortcut(Qt::Key_F2);
    connect(miXShowID, &QAction::triggered, this, &TfrmPairing::ReTextXMLTVNodes);
    miXAlphaSorted = AddAction(pmXMLTV, "miXAlphaSorted", QStringLiteral("&Alpha Sorted"), true);
    // Turning alpha sorting on sorts the tree in place; turning it off rebuilds the tree in source
    // order, which drops the pairing nodes, so they are added again.
    connect(miXAlphaSorted, &QAction::triggered, this, [this](bool on) {
        if (on) {
            SortChildren(tvXMLTV->invisibleRootItem(), false);
        } else {
            BuildXMLTVTree();
            AddPairingNodes();
        }
    });
    pmXMLTV->addSeparator();
    QAction* search = AddAction(pmXMLTV, "miXSearch", QStringLiteral("&Search..."));
    search->setShortcut(Qt::Key_F3);
    connect(search, &QAction::triggered, this, &TfrmPairing::XMLTVSearchClick);
    QAction* filter = AddAction(pmXMLTV, "miXHideFilter", QStringLiteral("Hide Filter..."));
    filter->setShortcut(Qt::Key_F4);
    connect(filter, &QAction::triggered, this, [this] { EditHideFilter(false); });
    pmXMLTV->addSeparator();
    // Each row holds action name, text, key and slot; F5 to F8 move the XMLTV focus.
    const std::tuple<const char*, QString, Qt::Key, void (TfrmPairing::*)()> moves[] = {
        {"miXPrev", QStringLiteral("&Prev"), Qt::Key_F5, &TfrmPairing::DoXMLTVPrev},
        {"miXNext", QStringLiteral("&Next"), Qt::Key_F6, &TfrmPairing::DoXMLTVNext},
        {"miXPrevUnpaired", QStringLiteral("P&rev Unpaired"), Qt::Key_F7, &TfrmPairing::DoXMLTVPrevUnpaired},
        {"miXNextUnpaired", QStringLiteral("Nex&t Unpaired"), Qt::Key_F8, &TfrmPairing::DoXMLTVNextUnpaired}};
    for (const auto& [name, text, key, slot] : moves) {
        QAction* action = AddAction(pmXMLTV, name, text);
        action->setShortcut(key);
        connect(action, &QAction::triggered, this, slot);
    }
    pmXMLTV->addSeparator();
    // Adds three exclusive path-mode actions; each action's index is cast to the TPathMode it
    // stores in target, so the texts follow the enum's order. Both groups relabel the DVBViewer
    // nodes.
    auto addPathGroup = [this](QMenu* menu, const std::array<const char*, 3>& names, const QString& suffix,
                               TPathMode checked, TPathMode* target) {
        auto* group = new QActionGroup(menu);
        const QString texts[3] = {QStringLiteral("Show F&ull Path"), QStringLiteral("Show S&mall Path"),
                                  QStringLiteral("Show N&o Path")};
        for (int mode = 0; mode < 3; ++mode) {
            QAction* action = AddAction(menu, names[mode], texts[mode] + suffix, true, mode == checked);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, mode, target] {
                *target = static_cast<TPathMode>(mode);
                ReTextDVBVNodes();
            });
        }
    };
    // The XMLTV menu's path mode labels the DVBViewer pairing nodes under XMLTV channels, since
    // PairChannels passes it to NewDVBVNode; it starts at small path.
    addPathGroup(pmXMLTV, {"miXFullPath", "miXSmallPath", "miXNoPath"}, QStringLiteral(" (DVBViewer Channels)"),
                 pmSmallPath, &FXMLTVPathMode);

    pmDVBV = new QMenu(this);
    pmDVBV->setObjectName(QStringLiteral("pmDVBV"));
    connect(AddAction(pmDVBV, "miDExpand", QStringLiteral("&Expand Tree")), &QAction::triggered, tvDVBV,
            &QTreeView::expandAll);
    connect(AddAction(pmDVBV, "miDCollapse", QStringLiteral("&Collapse Tree")), &QAction::triggered, tvDVBV,
            &QTreeView::collapseAll);
    pmDVBV->addSeparator();
    miDShowEPGID = AddAction(pmDVBV, "miDShowEPGID", QStringLiteral("Show [NID-TID-SID-Tuner]/[Hash-Tuner]"), true);
    connect(miDShowEPGID, &QAction::triggered, this, &TfrmPairing::ReTextDVBVNodes);
    miDAlphaSorted = AddAction(pmDVBV, "miDAlphaSorted", QStringLiteral("&Alpha Sorted"), true);
    connect(miDAlphaSorted, &QAction::triggered, this, [this](bool on) {
        if (on) {
            SortDVBVTree();
        } else {
            BuildDVBVTree();
            AddDVBVPairingNodes();
        }
    });
    miDShowChannelNo = AddAction(pmDVBV, "miDShowChannelNo", QStringLiteral("Show C&hannel No"), true, true);
    connect(miDShowChannelNo, &QAction::triggered, this, &TfrmPairing::ReTextDVBVNodes);
    miDListView = AddAction(pmDVBV, "miDListView", QStringLiteral("&List View"), true);
    // List view changes the tree's shape, so the tree is rebuilt and its pairing nodes added
    // again.
    connect(miDListView, &QAction::triggered, this, [this] {
        BuildDVBVTree();
        AddDVBVPairingNodes();
    });
    pmDVBV->addSeparator();
    QAction* dSearch = AddAction(pmDVBV, "miDSearch", QStringLiteral("&Search..."));
    dSearch->setShortcut(Qt::Key_F9);
    connect(dSearch, &QAction::triggered, this, &TfrmPairing::DVBVSearchClick);
    QAction* dFilter = AddAction(pmDVBV, "miDHideFilter", QStringLiteral("Hide &Filter..."));
    dFilter->setShortcut(Qt::Key_F10);
    connect(dFilter, &QAction::triggered, this, [this] { EditHideFilter(true); });
    pmDVBV->addSeparator();
    addPathGroup(pmDVBV, {"miDFullPath", "miDSmallPath", "miDNoPath"}, QString(), pmNoPath, &FDVBVPathMode);

    // Delete is a widget shortcut on the XMLTV tree only, so it fires only while that tree has the
    // focus.
    auto* unpair = new QAction(tvXMLTV);
    unpair->setObjectName(QStringLiteral("actUnpairXMLTV"));
    unpair->setShortcut(Qt::Key_Delete);
    unpair->setShortcutContext(Qt::WidgetShortcut);
    tvXMLTV->addAction(unpair);
    connect(unpair, &QAction::triggered, this, &TfrmPairing::UnpairSelectedXMLTVNode);
}

// Marks unsaved changes; it can be const because only the pointed-to button changes.
void TfrmPairing::SetModified() const
{
    btnSave->setEnabled(true);
}

// Runs its work on the first show only: enables Save when PairNamesCompleted is set and fills the
// orphan counts. When RemovedPairCount is above zero, a zero-delay timer shows the message after
// the window is on screen and enables Save so the cleaned pairings can be stored.
void TfrmPairing::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    if (PairNamesCompleted)
        SetModified();
    UpdateOrphantIndicators();
    if (RemovedPairCount > 0) {
        QTimer::singleShot(0, this, [this] {
            MessageInfo(this, QString::number(RemovedPairCount) + QStringLiteral(" DVBViewer pairing orphants found."),
                        QStringLiteral(
                            "A DVBViewer pairing orphant is a DVBViewer channel (EPGID) that exists in the parings "
                            "file (e.g Pairings.xml)\r\nbut not in the DVBViewer channel list (channels.dat).\r\n\r\n"
                            "This can happen if you have done a channel scan or if a TS Stream has got a new URL. Or "
                            "you might have deleted that channel.\r\n\r\nTry the \"Auto Pair...\" to resolve the "
                            "problem. See \"Pairings Log...\" for details."));
            SetModified();
        });
    }
}

// Compares channel pointers of the DVBViewer node's children with the XMLTV node's channel; a null
// node on either side gives false.
bool TfrmPairing::IsDVBVPairedVisual(const QTreeWidgetItem* xTN, const QTreeWidgetItem* dTN) const
{
    if (!xTN || !dTN)
        return false;
    const TXMLTVChannel* channel = XMLTVOf(xTN);
    for (int i = 0; i < dTN->childCount(); ++i) {
        if (XMLTVOf(dTN->child(i)) == channel)
            return true;
    }
    return false;
}

// Does nothing unless both nodes yield a channel.
void TfrmPairing::DoPair(QTreeWidgetItem* xTN, QTreeWidgetItem* dTN)
{
    TXMLTVChannel* xmltv = XMLTVOf(xTN);
    TDVBVChannel* dvbv = DVBVOf(dTN);
    if (xmltv && dvbv)
        PairChannels(*xmltv, *dvbv, xTN, dTN);
}

// A node is missing where a hide filter keeps its channel out of the tree; the pairing is made all the same.
void TfrmPairing::PairChannels(TXMLTVChannel& xmltv, TDVBVChannel& dvbv, QTreeWidgetItem* xTN, QTreeWidgetItem* dTN)
{
    // If AddPair refuses the pair, the trees and the Save button stay untouched.
    if (!AddPair(dvbv, xmltv))
        return;
    if (xTN) {
        // Each side gets a child for the other channel and is expanded so the new pairing shows.
        NewDVBVNode(xTN, &dvbv, FXMLTVPathMode);
        xTN->setExpanded(true);
    }
    if (dTN) {
        NewXMLTVNode(dTN, &xmltv, piXMLTV);
        dTN->setExpanded(true);
    }
    SetModified();
}

// A click on a pairing child focuses its parent, so the focus stays on a channel node.
void TfrmPairing::XMLTVNodeClicked(QTreeWidgetItem* node)
{
    if (!node)
        return;
    SetXMLTVFocusNode(node->parent() ? node->parent() : node);
}

// On a DVBViewer channel node, asks to pair it with the focused XMLTV channel, unless no XMLTV
// channel has the focus or the two are already paired; on a pairing child, asks whether to unpair
// or edit timings. Other nodes are ignored.
void TfrmPairing::DVBVNodeClicked(QTreeWidgetItem* node)
{
    if (IsDVBVChannelNode(node)) {
        if (!FXMLTVFocusNode || IsDVBVPairedVisual(FXMLTVFocusNode, node))
            return;
        const TAskPairRequest request{QStringLiteral("PAIR?"), GetFullXMLTVChannelName(*XMLTVOf(FXMLTVFocusNode)),
                                      GetFullDVBVChannelName(*DVBVOf(node))};
        if (AskPair(this, request) == TAskPairAnswer::apYes)
            DoPair(FXMLTVFocusNode, node);
    } else if (IsDVBVPairingNode(node)) {
        TAskPairRequest request{QStringLiteral("UNPAIR?    (Or Set/Edit Timings)"),
                                GetFullXMLTVChannelName(*XMLTVOf(node)),
                                GetFullDVBVChannelName(*DVBVOf(node->parent()))};
        request.Timings = true;
        switch (AskPair(this, request)) {
        case TAskPairAnswer::apYes:
            UnpairDVBVNode(node);
            break;
        case TAskPairAnswer::apTimings:
            EditTimings(node);
            break;
        default:
            break;
        }
    }
}

// Removes the pair from the store, then the matching child under the XMLTV channel node, then the
// clicked node itself, keeping both trees in step; the channels are read before the node is
// deleted.
void TfrmPairing::UnpairDVBVNode(QTreeWidgetItem* pairingNode)
{
    const TDVBVChannel* dvbv = DVBVOf(pairingNode->parent());
    const TXMLTVChannel* xmltv = XMLTVOf(pairingNode);
    DeletePair(*dvbv, *xmltv);
    RemoveChildWhere(XMLTVNodeOf(xmltv->ID), [dvbv](const QTreeWidgetItem* n) { return DVBVOf(n) == dvbv; });
    delete pairingNode;
    SetModified();
}

// Acts only on a selected pairing child in the XMLTV tree; a channel node or no selection does
// nothing.
void TfrmPairing::UnpairSelectedXMLTVNode()
{
    QTreeWidgetItem* node = tvXMLTV->currentItem();
    if (!node || !node->parent())
        return;
    const TXMLTVChannel* xmltv = XMLTVOf(node->parent());
    const TDVBVChannel* dvbv = DVBVOf(node);
    const TAskPairRequest request{QStringLiteral("UNPAIR?"), GetFullXMLTVChannelName(*xmltv),
                                  GetFullDVBVChannelName(*dvbv)};
    if (AskPair(this, request) != TAskPairAnswer::apYes)
        return;
    DeletePair(*dvbv, *xmltv);
    RemoveChildWhere(DVBVNodeOf(dvbv), [xmltv](const QTreeWidgetItem* n) { return XMLTVOf(n) == xmltv; });
    delete node;
    SetModified();
}

// Opens the timing dialog on the stored pair, sets the icon to piTimed when the pair has timings
// and to piXMLTV otherwise, and marks a change only if the timings differ from those taken before.
void TfrmPairing::EditTimings(QTreeWidgetItem* pairingNode)
{
    const TDVBVChannel* dvbv = DVBVOf(pairingNode->parent());
    const TXMLTVChannel* xmltv = XMLTVOf(pairingNode);
    TChannelPair* pair = FindPair(dvbv->rEPGChannelID, xmltv->ID);
    if (!pair)
        return;
    const TTimings before = TimingsOf(*pair);
    {
        TfrmTimeShare dialog(this, *pair, GetFullXMLTVChannelName(*xmltv), GetFullDVBVChannelName(*dvbv));
        dialog.exec();
    }
    SetIcon(pairingNode, HasTimings(*pair) ? piTimed : piXMLTV);
    if (!(TimingsOf(*pair) == before))
        SetModified();
}

// Empties the children of every channel node in both trees, then the store.
void TfrmPairing::btnUnpairAllClick()
{
    if (!ConfirmBox(this, QStringLiteral("Unpair all. Are you sure?"), true))
        return;
    for (int i = 0; i < tvXMLTV->topLevelItemCount(); ++i)
        qDeleteAll(tvXMLTV->topLevelItem(i)->takeChildren());
    for (QTreeWidgetItem* node : DVBVChannelNodes())
        qDeleteAll(node->takeChildren());
    // Checked before ClearChannelPairs, so Save is enabled only when there were pairs to remove.
    if (!ChannelPairs().IsEmpty())
        SetModified();
    ClearChannelPairs();
}

// Sets both filters and rebuilds both trees at once.
void TfrmPairing::SetHideFilters(uint16_t dvbvFilter, uint16_t xmltvFilter)
{
    FDVBVHideFilter = dvbvFilter;
    FXMLTVHideFilter = xmltvFilter;
    BuildAll();
}

// Only the tree whose filter changed is rebuilt, and its pairing nodes are added again.
void TfrmPairing::EditHideFilter(bool dvbvTree)
{
    TfrmHideFilter dialog(this, dvbvTree, dvbvTree ? FDVBVHideFilter : FXMLTVHideFilter);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dvbvTree) {
        FDVBVHideFilter = dialog.Filter();
        BuildDVBVTree();
        AddDVBVPairingNodes();
    } else {
        FXMLTVHideFilter = dialog.Filter();
        BuildXMLTVTree();
        AddPairingNodes();
    }
}

void TfrmPairing::GetXMLTVOrphants(QStringList& list, TDeleteXMLTVOrphantsMode mode) const
{
    ::GetXMLTVOrphants(list, mode);
}

// Save is enabled only when at least one orphan list entry was deleted, but both trees are rebuilt
// either way.
void TfrmPairing::DeleteXMLTVOrphants(const QStringList& ids)
{
    if (DeleteXMLTVOrphantLists(ids) > 0)
        SetModified();
    BuildAll();
}

// For each of the three orphan modes the label shows the number of orphan IDs and is hidden at
// zero; the XMLTV title shows the channel count, e.g. XMLTV Channels (250).
void TfrmPairing::UpdateOrphantIndicators()
{
    const std::pair<TDeleteXMLTVOrphantsMode, QLabel*> indicators[] = {
        {dxNotInChannels, lblOrphantsChannel}, {dxNotInProgramme, lblOrphantsProgramme}, {dxNoWhere, lblOrphantsBoth}};
    for (const auto& [mode, label] : indicators) {
        QStringList ids;
        GetXMLTVOrphants(ids, mode);
        label->setText(QString::number(ids.size()));
        label->setVisible(!ids.isEmpty());
    }
    pnlXMLTVTop->setText(QStringLiteral("XMLTV Channels (") + QString::number(XMLTVChannels().Count()) +
                         QLatin1Char(')'));
}

// Lists the orphans of one mode, deletes the ones the user picks, then refreshes the counts.
void TfrmPairing::ShowOrphants(TDeleteXMLTVOrphantsMode mode)
{
    QStringList ids;
    GetXMLTVOrphants(ids, mode);
    TfrmDeleteOrphantsCustom dialog(this, mode, ids);
    if (dialog.exec() != QDialog::Accepted)
        return;
    DeleteXMLTVOrphants(dialog.ToDelete);
    UpdateOrphantIndicators();
}

// FPairingsSaved is what ShowPairingWindow returns, so the caller learns a save happened even if
// later changes are discarded.
void TfrmPairing::btnSaveClick()
{
    FPairingsSaved = true;
    SavePairings();
    btnSave->setEnabled(false);
}

// Refreshes the log with the progress text before showing it; the owner is recorded only when the
// log is not yet parented here, so a second click keeps the first owner.
void TfrmPairing::btnPairingsLogClick()
{
    if (!FLog)
        return;
    FLog->UpdateText(FProgressText);
    if (FLog->parentWidget() != this) {
        FLogOwner = FLog->parentWidget();
        FLog->setParent(this, FLog->windowFlags());
    }
    FLog->show();
    FLog->raise();
}

// The target takes its snapshot of the trees only after the criteria dialog is accepted; a cancel
// runs nothing.
void TfrmPairing::btnAutoPairClick()
{
    TfrmAutoPair criteriaWindow(this);
    if (criteriaWindow.exec() != QDialog::Accepted)
        return;
    TTreeAutoPairTarget target(*this);
    RunAutoPair(criteriaWindow.Criteria(), target);
    InformationBox(this, QStringLiteral("Auto Pair Session Finished."));
}

void TfrmPairing::btnPairSearchClick()
{
    TfrmPairSearch window(this);
    window.SetPairingForm(this);
    window.exec();
}

// Loads the rejected pairs so they are not suggested again, asks for suggestions for unpaired
// channels at ReviewMinScore, then applies the accepted pairs and stores the newly rejected ones.
void TfrmPairing::btnSuggestPairsClick()
{
    TRejectedPairs rejected;
    rejected.Load(RejectedPairsFileName());
    TMatcherOptions options;
    options.MinScore = ReviewMinScore;
    const QList<TSuggestedPair> pairs = SuggestPairsForUnpaired(rejected, options);
    if (pairs.isEmpty()) {
        InformationBox(this, QStringLiteral("No pairs to suggest: no DVBViewer channel without pairing has a name "
                                            "like that of an XMLTV channel (rejected pairs are not suggested again)."));
        return;
    }
    TfrmSuggestPairs window(this, pairs);
    if (window.exec() != QDialog::Accepted)
        return;
    PairAccepted(window.Decided(TPairDecision::pdAccept));
    KeepRejected(rejected, window.Decided(TPairDecision::pdReject));
}

// The nodes are looked up as BuildAll finds them for the pairings it shows.
void TfrmPairing::PairAccepted(const QList<TSuggestedPair>& pairs)
{
    if (pairs.isEmpty())
        return;
    // Maps each DVBViewer channel to its node once; a channel without a node gives null and is
    // paired in the store only.
    QHash<const TDVBVChannel*, QTreeWidgetItem*> dvbvNodes;
    for (QTreeWidgetItem* node : DVBVChannelNodes())
        dvbvNodes.insert(DVBVOf(node), node);
    for (const TSuggestedPair& pair : pairs) {
        // Channels are looked up again by ID; a suggestion whose channel is not found is skipped.
        TXMLTVChannel* xmltv = FindXMLTVChannel(pair.Guide->ID);
        TDVBVChannel* dvbv = FindDVBVChannel(pair.Service->rEPGChannelID);
        if (xmltv && dvbv)
            PairChannels(*xmltv, *dvbv, XMLTVNodeOf(xmltv->ID), dvbvNodes.value(dvbv));
    }
}

// Adds every rejected pair and writes the file; a failed write is reported with the file path.
void TfrmPairing::KeepRejected(TRejectedPairs& rejected, const QList<TSuggestedPair>& pairs)
{
    if (pairs.isEmpty())
        return;
    for (const TSuggestedPair& pair : pairs)
        rejected.Add(pair);
    if (!rejected.Save(RejectedPairsFileName()))
        ErrorBox(this, QStringLiteral("Cannot write ") + QDir::toNativeSeparators(RejectedPairsFileName()));
}

void TfrmPairing::DVBVSearchClick()
{
    TfrmDVBVSearch window(this);
    window.SetPairingForm(this);
    window.exec();
}

void TfrmPairing::XMLTVSearchClick()
{
    TfrmXMLTVSearch window(this);
    window.SetPairingForm(this);
    window.exec();
}

// Every close goes through here; Cancel in the unsaved prompt returns without calling
// QDialog::done, so the window stays open, Yes saves first and No closes without saving. Position
// and panel width are stored before the log is handed back.
void TfrmPairing::done(int result)
{
    if (btnSave->isEnabled()) {
        const TBoxAnswer answer = ConfirmYesNoCancelBox(this, QStringLiteral("Pairings are not saved! Save?"));
        if (answer == TBoxAnswer::baCancel)
            return;
        if (answer == TBoxAnswer::baYes)
            btnSaveClick();
    }
    SaveWindowPosition(this, true);
    if (Visuals())
        Visuals()->WriteSize(this, PnlXMLTVWidthKey, pnlXMLTV->width());
    if (FLog)
        FLog->hide();
    ReturnLog();
    QDialog::done(result);
}

// Turns left-button releases on the two viewports into node clicks, with itemAt giving null over
// empty space; the event is always passed on, so the trees still select items.
bool TfrmPairing::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (watched == tvXMLTV->viewport())
            XMLTVNodeClicked(tvXMLTV->itemAt(pos));
        else if (watched == tvDVBV->viewport())
            DVBVNodeClicked(tvDVBV->itemAt(pos));
    }
    return QDialog::eventFilter(watched, event);
}

// Takes the log and the progress text from the main window when the parent is one, otherwise runs
// without a log; returns whether Save was pressed during the session.
bool ShowPairingWindow(QWidget* parent)
{
    TfrmParingLog* log = nullptr;
    QString progressText;
    if (auto* main = qobject_cast<TfrmMain*>(parent)) {
        log = main->ParingLog();
        progressText = main->TaskDialog()->Text();
    }
    TfrmPairing window(parent, log, progressText);
    window.exec();
    return window.PairingsSaved();
}
