#include "ui/UPairing.h"

#include "pairing/UPairingsFile.h"
#include "ui/UHelp.h"
#include "ui/ULogViewer.h"
#include "ui/UMain.h"
#include "ui/UMessageBoxes.h"
#include "ui/UOrphants.h"
#include "ui/UPairSearch.h"
#include "ui/UPairingDialogs.h"
#include "ui/UPairingIcons.h"
#include "ui/UTaskDialog.h"
#include "ui/UVisuals.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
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

namespace {

constexpr int RoleChannel = Qt::UserRole;
constexpr int RoleKind = Qt::UserRole + 1;
constexpr int RoleIcon = Qt::UserRole + 2;
constexpr int KindXMLTV = 1;
constexpr int KindDVBV = 2;

const QString PnlXMLTVWidthKey = QStringLiteral("pnlXMLTV.Width");

int Level(const QTreeWidgetItem* node)
{
    int level = 0;
    for (const QTreeWidgetItem* parent = node->parent(); parent; parent = parent->parent())
        ++level;
    return level;
}

void SortChildren(QTreeWidgetItem* parent, bool recursive)
{
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    std::stable_sort(children.begin(), children.end(), [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return QString::localeAwareCompare(a->text(0).toLower(), b->text(0).toLower()) < 0;
    });
    parent->addChildren(children);
    if (recursive) {
        for (QTreeWidgetItem* child : children)
            SortChildren(child, true);
    }
}

void CollectNodes(QTreeWidgetItem* parent, QList<QTreeWidgetItem*>& nodes)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        nodes.append(parent->child(i));
        CollectNodes(parent->child(i), nodes);
    }
}

void RemoveChildWhere(QTreeWidgetItem* parent, const std::function<bool(const QTreeWidgetItem*)>& test)
{
    if (!parent)
        return;
    for (int i = 0; i < parent->childCount(); ++i) {
        if (test(parent->child(i))) {
            delete parent->takeChild(i);
            return;
        }
    }
}

// The automatic pairing run over the window's trees, in tree order.
class TTreeAutoPairTarget final : public TAutoPairTarget
{
public:
    explicit TTreeAutoPairTarget(TfrmPairing& window) : FWindow(window)
    {
        QTreeWidget* tree = window.XMLTVTree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            FX.append(tree->topLevelItem(i));
        FD = window.DVBVChannelNodes();
    }
    int XMLTVCount() const override { return static_cast<int>(FX.size()); }
    const TXMLTVChannel* XMLTV(int x) const override { return TfrmPairing::XMLTVOf(FX[x]); }
    bool XMLTVHasPairings(int x) const override { return FX[x]->childCount() > 0; }
    int DVBVCount() const override { return static_cast<int>(FD.size()); }
    const TDVBVChannel* DVBV(int d) const override { return TfrmPairing::DVBVOf(FD[d]); }
    bool DVBVHasPairings(int d) const override { return FD[d]->childCount() > 0; }
    bool IsPairedVisual(int x, int d) const override { return FWindow.IsDVBVPairedVisual(FX[x], FD[d]); }
    void Pair(int x, int d) override { FWindow.DoPair(FX[x], FD[d]); }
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
    const int width = Visuals() ? Visuals()->ReadSize(this, PnlXMLTVWidthKey, 420) : 420;
    FSplitter->setSizes({width, std::max(100, this->width() - width)});
}

TfrmPairing::~TfrmPairing() = default;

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
    auto addOrphantButton = [&](const char* name, const QString& text, const char* labelName,
                                TDeleteXMLTVOrphantsMode mode) {
        auto* row = new QHBoxLayout;
        auto* button = new QPushButton(text, orphants);
        button->setObjectName(QLatin1String(name));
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
    left->addStretch();
    body->addWidget(pnlLeft);

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setChildrenCollapsible(false);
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
    QLabel* dvbvTitle = nullptr;
    makeTreePanel("pnlDVBV", "pnlDVBVTop", "tvDVBV", &dvbvTitle, &tvDVBV);
    dvbvTitle->setText(QStringLiteral("DVBViewer Channels"));
    body->addWidget(FSplitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnSave = new QPushButton(QStringLiteral("S&ave"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setEnabled(false);
    auto* btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto* btnExit = new QPushButton(QStringLiteral("E&xit"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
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

    auto* unpair = new QAction(tvXMLTV);
    unpair->setObjectName(QStringLiteral("actUnpairXMLTV"));
    unpair->setShortcut(Qt::Key_Delete);
    unpair->setShortcutContext(Qt::WidgetShortcut);
    tvXMLTV->addAction(unpair);
    connect(unpair, &QAction::triggered, this, &TfrmPairing::UnpairSelectedXMLTVNode);
}

TXMLTVChannel* TfrmPairing::XMLTVOf(const QTreeWidgetItem* node)
{
    if (!node || node->data(0, RoleKind).toInt() != KindXMLTV)
        return nullptr;
    return reinterpret_cast<TXMLTVChannel*>(node->data(0, RoleChannel).value<quintptr>());
}

TDVBVChannel* TfrmPairing::DVBVOf(const QTreeWidgetItem* node)
{
    if (!node || node->data(0, RoleKind).toInt() != KindDVBV)
        return nullptr;
    return reinterpret_cast<TDVBVChannel*>(node->data(0, RoleChannel).value<quintptr>());
}

int TfrmPairing::IconOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, RoleIcon).toInt() : 0;
}

void TfrmPairing::SetIcon(QTreeWidgetItem* node, int icon) const
{
    node->setData(0, RoleIcon, icon);
    node->setIcon(0, PairingIcon(icon));
}

bool TfrmPairing::IsDVBVChannelNode(const QTreeWidgetItem* node) const
{
    return DVBVOf(node) && node->treeWidget() == tvDVBV && Level(node) == (miDListView->isChecked() ? 0 : 2);
}

bool TfrmPairing::IsDVBVPairingNode(const QTreeWidgetItem* node) const
{
    return XMLTVOf(node) && node->treeWidget() == tvDVBV && Level(node) == (miDListView->isChecked() ? 1 : 3);
}

QString TfrmPairing::GetFullXMLTVChannelName(const TXMLTVChannel& channel)
{
    return channel.DisplayName + QStringLiteral("   [") + channel.ID + QLatin1Char(']');
}

QString TfrmPairing::GetFullDVBVChannelName(const TDVBVChannel& channel)
{
    return QLatin1Char('[') + QString::number(channel.ChannelNo) + QStringLiteral("] ") + channel.Name +
           QStringLiteral("   (") + channel.Category + QLatin1Char('\\') + channel.Root + QLatin1Char(' ') +
           EPGChannelIDText(channel.rEPGChannelID) + QLatin1Char(')');
}

QString TfrmPairing::XMLTVText(const TXMLTVChannel& channel) const
{
    if (channel.DisplayName.isEmpty() || miXShowID->isChecked())
        return channel.DisplayName + QStringLiteral(" [") + channel.ID + QLatin1Char(']');
    return channel.DisplayName;
}

QString TfrmPairing::DVBVText(const TDVBVChannel& channel, TPathMode mode) const
{
    QString text = channel.Name;
    if (mode != pmNoPath)
        text += QLatin1Char('\\') + channel.Category;
    if (mode == pmFullPath)
        text += QLatin1Char('\\') + channel.Root;
    if (miDShowEPGID->isChecked())
        text += EPGChannelIDText(channel.rEPGChannelID);
    if (miDShowChannelNo->isChecked())
        text = QLatin1Char('[') + QString::number(channel.ChannelNo) + QStringLiteral("] ") + text;
    return text;
}

QTreeWidgetItem* TfrmPairing::NewDVBVNode(QTreeWidgetItem* parent, TDVBVChannel* channel, TPathMode mode) const
{
    auto* node = new QTreeWidgetItem(parent);
    node->setData(0, RoleChannel, QVariant::fromValue(reinterpret_cast<quintptr>(channel)));
    node->setData(0, RoleKind, KindDVBV);
    node->setText(0, DVBVText(*channel, mode));
    SetIcon(node, DVBVChannelIcon(*channel));
    return node;
}

QTreeWidgetItem* TfrmPairing::NewXMLTVNode(QTreeWidgetItem* parent, TXMLTVChannel* channel, int icon) const
{
    auto* node = new QTreeWidgetItem(parent);
    node->setData(0, RoleChannel, QVariant::fromValue(reinterpret_cast<quintptr>(channel)));
    node->setData(0, RoleKind, KindXMLTV);
    node->setText(0, XMLTVText(*channel));
    SetIcon(node, icon);
    return node;
}

bool TfrmPairing::PassesDVBVFilter(const TDVBVChannel& channel) const
{
    const uint16_t f = FDVBVHideFilter;
    const bool paired = IsDVBVPaired(channel);
    const bool shared = IsDVBVTimeShared(channel);
    const bool hidden[10] = {!channel.IsEncrypted,
                             channel.IsEncrypted,
                             channel.IsFavorite,
                             !channel.IsFavorite,
                             channel.IsRadio,
                             !channel.IsRadio,
                             paired,
                             !paired,
                             shared,
                             !shared};
    for (int bit = 0; bit < 10; ++bit) {
        if (((f >> bit) & 1) && hidden[bit])
            return false;
    }
    return true;
}

bool TfrmPairing::PassesXMLTVFilter(const TXMLTVChannel& channel) const
{
    const uint16_t f = FXMLTVHideFilter;
    const bool paired = IsXMLTVPaired(channel);
    const bool shared = IsXMLTVEPGShared(channel);
    const bool hidden[4] = {paired, !paired, shared, !shared};
    for (int bit = 6; bit < 10; ++bit) {
        if (((f >> bit) & 1) && hidden[bit - 6])
            return false;
    }
    return true;
}

void TfrmPairing::BuildAll()
{
    BuildDVBVTree();
    BuildXMLTVTree();
    AddPairingNodes();
    AddDVBVPairingNodes();
}

void TfrmPairing::BuildDVBVTree()
{
    FDVBVFoundNode = nullptr;
    FDVBVFoundIndex = -1;
    tvDVBV->clear();
    const TDVBVChannelList& channels = DVBVChannels();
    if (channels.IsEmpty())
        return;
    if (miDListView->isChecked()) {
        for (int32_t i = 0; i < channels.Count(); ++i) {
            if (PassesDVBVFilter(*channels.At(i)))
                NewDVBVNode(tvDVBV->invisibleRootItem(), channels.At(i), FDVBVPathMode);
        }
    } else {
        QHash<QString, QTreeWidgetItem*> roots;
        QHash<QString, QTreeWidgetItem*> categories;
        for (int32_t i = 0; i < channels.Count(); ++i) {
            TDVBVChannel* channel = channels.At(i);
            QTreeWidgetItem*& root = roots[channel->Root];
            if (!root) {
                root = new QTreeWidgetItem(tvDVBV, QStringList{channel->Root});
                SetIcon(root, piRoot);
            }
            QTreeWidgetItem*& category = categories[channel->Root + QLatin1Char('\n') + channel->Category];
            if (!category) {
                category = new QTreeWidgetItem(root, QStringList{channel->Category});
                SetIcon(category, piCategory);
            }
            if (PassesDVBVFilter(*channel))
                NewDVBVNode(category, channel, FDVBVPathMode);
        }
        for (QTreeWidgetItem* category : std::as_const(categories)) {
            if (category->childCount() == 0)
                delete category;
        }
        tvDVBV->expandToDepth(0);
    }
    if (miDAlphaSorted->isChecked())
        SortDVBVTree();
}

void TfrmPairing::SortDVBVTree()
{
    // Names, not channel numbers, decide the order.
    const bool numbers = miDShowChannelNo->isChecked();
    if (numbers) {
        miDShowChannelNo->setChecked(false);
        ReTextDVBVNodes();
    }
    SortChildren(tvDVBV->invisibleRootItem(), true);
    if (numbers) {
        miDShowChannelNo->setChecked(true);
        ReTextDVBVNodes();
    }
    ResetDVBVSearching();
}

void TfrmPairing::BuildXMLTVTree()
{
    FXMLTVFocusNode = nullptr;
    tvXMLTV->clear();
    const TXMLTVChannelList& channels = XMLTVChannels();
    for (int32_t i = 0; i < channels.Count(); ++i) {
        TXMLTVChannel* channel = channels.At(i);
        if (!PassesXMLTVFilter(*channel))
            continue;
        if (channel->DisplayName.isEmpty()) {
            if (const TChannelPair* pair = FindPairOfXMLTVChannel(channel->ID))
                channel->DisplayName = pair->XMLTVName;
        }
        NewXMLTVNode(tvXMLTV->invisibleRootItem(), channel, piXMLTV);
    }
    if (miXAlphaSorted->isChecked())
        SortChildren(tvXMLTV->invisibleRootItem(), false);
    SetXMLTVFocusNode(tvXMLTV->topLevelItem(0));
}

// The DVBViewer nodes under the XMLTV channels.
void TfrmPairing::AddPairingNodes()
{
    QHash<QString, QTreeWidgetItem*> xmltvNodes;
    for (int i = 0; i < tvXMLTV->topLevelItemCount(); ++i)
        xmltvNodes.insert(XMLTVOf(tvXMLTV->topLevelItem(i))->ID, tvXMLTV->topLevelItem(i));
    for (int32_t i = 0; i < ChannelPairs().Count(); ++i) {
        const TChannelPair& pair = *ChannelPairs().At(i);
        if (pair.ID.isEmpty())
            continue;
        TDVBVChannel* channel = FindDVBVChannel(pair.rEPGChannelID);
        QTreeWidgetItem* node = xmltvNodes.value(pair.ID);
        if (channel && node)
            NewDVBVNode(node, channel, FXMLTVPathMode);
    }
}

// The XMLTV nodes under the DVBViewer channels.
void TfrmPairing::AddDVBVPairingNodes()
{
    QHash<const TDVBVChannel*, QTreeWidgetItem*> channelNodes;
    for (QTreeWidgetItem* node : DVBVChannelNodes())
        channelNodes.insert(DVBVOf(node), node);
    for (int32_t i = 0; i < ChannelPairs().Count(); ++i) {
        const TChannelPair& pair = *ChannelPairs().At(i);
        if (pair.ID.isEmpty())
            continue;
        TXMLTVChannel* xmltv = FindXMLTVChannel(pair.ID);
        QTreeWidgetItem* node = channelNodes.value(FindDVBVChannel(pair.rEPGChannelID));
        if (xmltv && node)
            NewXMLTVNode(node, xmltv, HasTimings(pair) ? piTimed : piXMLTV);
    }
}

QList<QTreeWidgetItem*> TfrmPairing::AllDVBVNodes() const
{
    QList<QTreeWidgetItem*> nodes;
    CollectNodes(tvDVBV->invisibleRootItem(), nodes);
    return nodes;
}

QList<QTreeWidgetItem*> TfrmPairing::DVBVChannelNodes() const
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItem* node : AllDVBVNodes()) {
        if (IsDVBVChannelNode(node))
            nodes.append(node);
    }
    return nodes;
}

QTreeWidgetItem* TfrmPairing::XMLTVNodeOf(const QString& id) const
{
    for (int i = 0; i < tvXMLTV->topLevelItemCount(); ++i) {
        if (XMLTVOf(tvXMLTV->topLevelItem(i))->ID == id)
            return tvXMLTV->topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* TfrmPairing::DVBVNodeOf(const TDVBVChannel* channel) const
{
    for (QTreeWidgetItem* node : DVBVChannelNodes()) {
        if (DVBVOf(node) == channel)
            return node;
    }
    return nullptr;
}

void TfrmPairing::ReTextXMLTVNodes()
{
    QList<QTreeWidgetItem*> nodes;
    CollectNodes(tvXMLTV->invisibleRootItem(), nodes);
    CollectNodes(tvDVBV->invisibleRootItem(), nodes);
    for (QTreeWidgetItem* node : nodes) {
        if (const TXMLTVChannel* channel = XMLTVOf(node))
            node->setText(0, XMLTVText(*channel));
    }
}

void TfrmPairing::ReTextDVBVNodes()
{
    for (QTreeWidget* tree : {tvXMLTV, tvDVBV}) {
        QList<QTreeWidgetItem*> nodes;
        CollectNodes(tree->invisibleRootItem(), nodes);
        const TPathMode mode = tree == tvDVBV ? FDVBVPathMode : FXMLTVPathMode;
        for (QTreeWidgetItem* node : nodes) {
            if (const TDVBVChannel* channel = DVBVOf(node))
                node->setText(0, DVBVText(*channel, mode));
        }
    }
}

void TfrmPairing::SetXMLTVFocusNode(QTreeWidgetItem* node)
{
    if (FXMLTVFocusNode)
        SetIcon(FXMLTVFocusNode, piXMLTV);
    FXMLTVFocusNode = node;
    if (node) {
        SetIcon(node, piXMLTVFocus);
        tvXMLTV->scrollToItem(node);
    }
}

void TfrmPairing::SetModified() const
{
    btnSave->setEnabled(true);
}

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

void TfrmPairing::DoPair(QTreeWidgetItem* xTN, QTreeWidgetItem* dTN)
{
    TXMLTVChannel* xmltv = XMLTVOf(xTN);
    TDVBVChannel* dvbv = DVBVOf(dTN);
    if (!xmltv || !dvbv || !AddPair(*dvbv, *xmltv))
        return;
    NewDVBVNode(xTN, dvbv, FXMLTVPathMode);
    NewXMLTVNode(dTN, xmltv, piXMLTV);
    xTN->setExpanded(true);
    dTN->setExpanded(true);
    SetModified();
}

void TfrmPairing::XMLTVNodeClicked(QTreeWidgetItem* node)
{
    if (!node)
        return;
    SetXMLTVFocusNode(node->parent() ? node->parent() : node);
}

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

void TfrmPairing::UnpairDVBVNode(QTreeWidgetItem* pairingNode)
{
    const TDVBVChannel* dvbv = DVBVOf(pairingNode->parent());
    const TXMLTVChannel* xmltv = XMLTVOf(pairingNode);
    DeletePair(*dvbv, *xmltv);
    RemoveChildWhere(XMLTVNodeOf(xmltv->ID), [dvbv](const QTreeWidgetItem* n) { return DVBVOf(n) == dvbv; });
    delete pairingNode;
    SetModified();
}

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

void TfrmPairing::btnUnpairAllClick()
{
    if (!ConfirmBox(this, QStringLiteral("Unpair all. Are you sure?"), true))
        return;
    for (int i = 0; i < tvXMLTV->topLevelItemCount(); ++i)
        qDeleteAll(tvXMLTV->topLevelItem(i)->takeChildren());
    for (QTreeWidgetItem* node : DVBVChannelNodes())
        qDeleteAll(node->takeChildren());
    if (!ChannelPairs().IsEmpty())
        SetModified();
    ClearChannelPairs();
}

void TfrmPairing::SetHideFilters(uint16_t dvbvFilter, uint16_t xmltvFilter)
{
    FDVBVHideFilter = dvbvFilter;
    FXMLTVHideFilter = xmltvFilter;
    BuildAll();
}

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

void TfrmPairing::DoXMLTVNext()
{
    const int count = tvXMLTV->topLevelItemCount();
    if (FXMLTVFocusNode && count > 0)
        SetXMLTVFocusNode(tvXMLTV->topLevelItem((tvXMLTV->indexOfTopLevelItem(FXMLTVFocusNode) + 1) % count));
}

void TfrmPairing::DoXMLTVPrev()
{
    const int count = tvXMLTV->topLevelItemCount();
    if (FXMLTVFocusNode && count > 0)
        SetXMLTVFocusNode(tvXMLTV->topLevelItem((tvXMLTV->indexOfTopLevelItem(FXMLTVFocusNode) + count - 1) % count));
}

QTreeWidgetItem* TfrmPairing::FindNextXMLTVUnpairedNode(const QTreeWidgetItem* xTN) const
{
    const int from = xTN ? tvXMLTV->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(xTN)) + 1 : 0;
    for (int i = from; i < tvXMLTV->topLevelItemCount(); ++i) {
        if (tvXMLTV->topLevelItem(i)->childCount() == 0)
            return tvXMLTV->topLevelItem(i);
    }
    return nullptr;
}

QTreeWidgetItem* TfrmPairing::FindPrevXMLTVUnpairedNode(const QTreeWidgetItem* xTN) const
{
    const int from =
        xTN ? tvXMLTV->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(xTN)) - 1 : tvXMLTV->topLevelItemCount() - 1;
    for (int i = from; i >= 0; --i) {
        if (tvXMLTV->topLevelItem(i)->childCount() == 0)
            return tvXMLTV->topLevelItem(i);
    }
    return nullptr;
}

void TfrmPairing::DoXMLTVNextUnpaired()
{
    if (!FXMLTVFocusNode)
        return;
    if (QTreeWidgetItem* node = FindNextXMLTVUnpairedNode(FXMLTVFocusNode))
        SetXMLTVFocusNode(node);
    else
        QApplication::beep();
}

void TfrmPairing::DoXMLTVPrevUnpaired()
{
    if (!FXMLTVFocusNode)
        return;
    if (QTreeWidgetItem* node = FindPrevXMLTVUnpairedNode(FXMLTVFocusNode))
        SetXMLTVFocusNode(node);
    else
        QApplication::beep();
}

void TfrmPairing::ResetDVBVSearching()
{
    if (FDVBVFoundNode)
        SetIcon(FDVBVFoundNode, DVBVChannelIcon(*DVBVOf(FDVBVFoundNode)));
    FDVBVFoundNode = nullptr;
    FDVBVFoundIndex = -1;
}

QList<QString> TfrmPairing::DVBVSearchNames(const TNameOptions& options) const
{
    QList<QString> names;
    for (const QTreeWidgetItem* node : AllDVBVNodes()) {
        if (IsDVBVChannelNode(node))
            names.append(QStringLiteral("") + NormalizeName(DVBVOf(node)->Name, options));
        else
            names.append(QString());
    }
    return names;
}

QTreeWidgetItem* TfrmPairing::FindDVBVPartialMatch(const QString& s, bool ignoreSpaces, bool ignoreCase,
                                                   bool increasing)
{
    const TNameOptions options{ignoreSpaces, ignoreCase};
    if (!increasing && FDVBVFoundIndex < 1)
        return nullptr;
    const int found = FindPartialMatch(DVBVSearchNames(options), NormalizeName(s, options),
                                       increasing ? FDVBVFoundIndex + 1 : FDVBVFoundIndex - 1, increasing);
    if (found < 0)
        return nullptr;
    QTreeWidgetItem* node = AllDVBVNodes().at(found);
    if (FDVBVFoundNode)
        SetIcon(FDVBVFoundNode, DVBVChannelIcon(*DVBVOf(FDVBVFoundNode)));
    SetIcon(node, piSearchHit);
    FDVBVFoundNode = node;
    FDVBVFoundIndex = found;
    tvDVBV->setFocus();
    tvDVBV->scrollToItem(node);
    tvDVBV->setCurrentItem(node);
    return node;
}

bool TfrmPairing::ThereIsANextDVBV(const QString& s, bool ignoreSpaces, bool ignoreCase) const
{
    const TNameOptions options{ignoreSpaces, ignoreCase};
    return FindPartialMatch(DVBVSearchNames(options), NormalizeName(s, options), FDVBVFoundIndex + 1, true) >= 0;
}

bool TfrmPairing::ThereIsAPrevDVBV(const QString& s, bool ignoreSpaces, bool ignoreCase) const
{
    const TNameOptions options{ignoreSpaces, ignoreCase};
    return FDVBVFoundIndex >= 1 &&
           FindPartialMatch(DVBVSearchNames(options), NormalizeName(s, options), FDVBVFoundIndex - 1, false) >= 0;
}

int TfrmPairing::FindXMLTVMatch(const QString& s, const TNameOptions& options, bool increasing) const
{
    const QString needle = NormalizeName(s, options);
    if (!FXMLTVFocusNode || needle.isEmpty())
        return -1;
    QList<QString> names;
    for (int i = 0; i < tvXMLTV->topLevelItemCount(); ++i)
        names.append(QStringLiteral("") + NormalizeName(XMLTVOf(tvXMLTV->topLevelItem(i))->DisplayName, options));
    const int focus = tvXMLTV->indexOfTopLevelItem(FXMLTVFocusNode);
    return FindPartialMatch(names, needle, increasing ? focus + 1 : focus - 1, increasing);
}

bool TfrmPairing::FindXMLTVPartialMatch(const QString& s, bool ignoreSpaces, bool ignoreCase, bool increasing,
                                        bool moveFocus)
{
    const int found = FindXMLTVMatch(s, TNameOptions{ignoreSpaces, ignoreCase}, increasing);
    if (found >= 0 && moveFocus)
        SetXMLTVFocusNode(tvXMLTV->topLevelItem(found));
    return found >= 0;
}

bool TfrmPairing::ThereIsANextXMLTV(const QString& s, bool ignoreSpaces, bool ignoreCase) const
{
    return FindXMLTVMatch(s, TNameOptions{ignoreSpaces, ignoreCase}, true) >= 0;
}

bool TfrmPairing::ThereIsAPrevXMLTV(const QString& s, bool ignoreSpaces, bool ignoreCase) const
{
    return FindXMLTVMatch(s, TNameOptions{ignoreSpaces, ignoreCase}, false) >= 0;
}

void TfrmPairing::SearchXMLTVFromFirst(const QString& s, bool ignoreSpaces, bool ignoreCase)
{
    QTreeWidgetItem* first = tvXMLTV->topLevelItem(0);
    if (!first)
        return;
    SetXMLTVFocusNode(first);
    const TNameOptions options{ignoreSpaces, ignoreCase};
    const QString needle = NormalizeName(s, options);
    if (!needle.isEmpty() && NormalizeName(XMLTVOf(first)->DisplayName, options).contains(needle))
        return;
    FindXMLTVPartialMatch(s, ignoreSpaces, ignoreCase, true, true);
}

void TfrmPairing::GetXMLTVOrphants(QStringList& list, TDeleteXMLTVOrphantsMode mode) const
{
    ::GetXMLTVOrphants(list, mode);
}

void TfrmPairing::DeleteXMLTVOrphants(const QStringList& ids)
{
    if (DeleteXMLTVOrphantLists(ids) > 0)
        SetModified();
    BuildAll();
}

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

void TfrmPairing::btnSaveClick()
{
    FPairingsSaved = true;
    SavePairings();
    btnSave->setEnabled(false);
}

void TfrmPairing::btnPairingsLogClick()
{
    if (!FLog)
        return;
    FLog->UpdateText(FProgressText);
    FLog->show();
    FLog->raise();
}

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
    QDialog::done(result);
}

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
