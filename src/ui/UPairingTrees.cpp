/*
 * Builds the pairing window's two trees and runs the moves and searches over them. Each channel
 * node keeps its channel pointer, a kind and an icon index in column-0 roles, which XMLTVOf,
 * DVBVOf and IconOf read back. BuildAll clears and refills both trees from the channel lists
 * through the hide filters, then hangs each pairing under its channel in both trees. The focused
 * XMLTV node and the found DVBViewer node are kept in fields whose icons are swapped in and out,
 * and each field is dropped before its tree is cleared.
 */
#include "ui/UPairing.h"

#include "ui/UPairingIcons.h"
#include "ui/UPairingNodes.h"

#include <QApplication>
#include <QHash>
#include <QTreeWidget>

using namespace PairingNodes;

// The kind check keeps a DVBViewer pointer from being read as an XMLTV channel; folder nodes have
// no kind, read as 0, and give null as well.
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

// The icon index is stored beside the icon so it can be read back; a null node gives 0, the empty
// icon.
int TfrmPairing::IconOf(const QTreeWidgetItem* node)
{
    return node ? node->data(0, RoleIcon).toInt() : 0;
}

void TfrmPairing::SetIcon(QTreeWidgetItem* node, int icon) const
{
    node->setData(0, RoleIcon, icon);
    node->setIcon(0, PairingIcon(icon));
}

// In list view channels are top-level (level 0); in the tree view they sit under root and category
// folders (level 2). The tree check leaves out DVBViewer nodes hung under XMLTV channels.
bool TfrmPairing::IsDVBVChannelNode(const QTreeWidgetItem* node) const
{
    return DVBVOf(node) && node->treeWidget() == tvDVBV && Level(node) == (miDListView->isChecked() ? 0 : 2);
}

// Pairing nodes are XMLTV children of channel nodes, one level deeper: 1 in list view, 3 in the
// tree view.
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

// A channel with no display name always shows its ID, so its node is never blank: DisplayName ""
// and ID "x" give " [x]".
QString TfrmPairing::XMLTVText(const TXMLTVChannel& channel) const
{
    if (channel.DisplayName.isEmpty() || miXShowID->isChecked())
        return channel.DisplayName + QStringLiteral(" [") + channel.ID + QLatin1Char(']');
    return channel.DisplayName;
}

// With Name "A", Category "B", Root "C" and number 7, pmFullPath gives "A\B\C", and with numbers
// shown "[7] A\B\C"; the number is put in front last so it leads in every path mode.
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

// Bit n of the filter hides the channels for which hidden[n] is true: bit 1 hides encrypted
// channels and bit 0 unencrypted ones, so a filter of 3 hides every channel.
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

// Only bits 6 to 9 apply, shifted down onto the four-entry table: 0x40 (bit 6) hides paired
// channels, 0x80 unpaired ones.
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

// The trees come first, because both pairing steps look up channel nodes already in them.
void TfrmPairing::BuildAll()
{
    BuildDVBVTree();
    BuildXMLTVTree();
    AddPairingNodes();
    AddDVBVPairingNodes();
}

void TfrmPairing::BuildDVBVTree()
{
    // clear() deletes every node, so the found-node pointer is dropped first and the next forward
    // search starts from the top.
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
        // Name-to-folder maps, so each folder is made once, for the first channel that names it.
        QHash<QString, QTreeWidgetItem*> roots;
        QHash<QString, QTreeWidgetItem*> categories;
        for (int32_t i = 0; i < channels.Count(); ++i) {
            TDVBVChannel* channel = channels.At(i);
            QTreeWidgetItem*& root = roots[channel->Root];
            if (!root) {
                root = new QTreeWidgetItem(tvDVBV, QStringList{channel->Root});
                SetIcon(root, piRoot);
            }
            // The key joins root and category with a newline, so one category name under two roots
            // stays two folders: "Sat\nNews" and "Cable\nNews".
            QTreeWidgetItem*& category = categories[channel->Root + QLatin1Char('\n') + channel->Category];
            if (!category) {
                category = new QTreeWidgetItem(root, QStringList{channel->Category});
                SetIcon(category, piCategory);
            }
            // Folders are made even for channels the filter hides; categories left without
            // children are deleted below.
            if (PassesDVBVFilter(*channel))
                NewDVBVNode(category, channel, FDVBVPathMode);
        }
        for (QTreeWidgetItem* category : std::as_const(categories)) {
            if (category->childCount() == 0)
                delete category;
        }
        // Opens the root folders so their categories show; the categories stay closed.
        tvDVBV->expandToDepth(0);
    }
    if (miDAlphaSorted->isChecked())
        SortDVBVTree();
}

void TfrmPairing::SortDVBVTree()
{
    // Names, not channel numbers, decide the order.
    const bool numbers = miDShowChannelNo->isChecked();
    // With numbers shown each text begins "[n] ", so "[10] B" would sort before "[2] A"; numbers
    // are switched off for the sort and back on after, rebuilding the texts each time.
    if (numbers) {
        miDShowChannelNo->setChecked(false);
        ReTextDVBVNodes();
    }
    SortChildren(tvDVBV->invisibleRootItem(), true);
    if (numbers) {
        miDShowChannelNo->setChecked(true);
        ReTextDVBVNodes();
    }
    // Sorting moves nodes, so the found index into the depth-first node list no longer points at
    // the same node.
    ResetDVBVSearching();
}

void TfrmPairing::BuildXMLTVTree()
{
    // clear() deletes the focused node too, so its pointer is dropped first.
    FXMLTVFocusNode = nullptr;
    tvXMLTV->clear();
    const TXMLTVChannelList& channels = XMLTVChannels();
    for (int32_t i = 0; i < channels.Count(); ++i) {
        TXMLTVChannel* channel = channels.At(i);
        if (!PassesXMLTVFilter(*channel))
            continue;
        // An unnamed channel takes the name stored in its pairing; this writes into the channel
        // itself, so later builds see the name.
        if (channel->DisplayName.isEmpty()) {
            if (const TChannelPair* pair = FindPairOfXMLTVChannel(channel->ID))
                channel->DisplayName = pair->XMLTVName;
        }
        NewXMLTVNode(tvXMLTV->invisibleRootItem(), channel, piXMLTV);
    }
    if (miXAlphaSorted->isChecked())
        SortChildren(tvXMLTV->invisibleRootItem(), false);
    // Focuses the first node, or none when the tree is empty.
    SetXMLTVFocusNode(tvXMLTV->topLevelItem(0));
}

// The DVBViewer nodes under the XMLTV channels.
void TfrmPairing::AddPairingNodes()
{
    // Maps each top-level XMLTV node by channel ID; insert replaces, so for a repeated ID the
    // later node is kept.
    QHash<QString, QTreeWidgetItem*> xmltvNodes;
    for (int i = 0; i < tvXMLTV->topLevelItemCount(); ++i)
        xmltvNodes.insert(XMLTVOf(tvXMLTV->topLevelItem(i))->ID, tvXMLTV->topLevelItem(i));
    for (int32_t i = 0; i < ChannelPairs().Count(); ++i) {
        const TChannelPair& pair = *ChannelPairs().At(i);
        // Pairs without an XMLTV ID are skipped, and a pair whose channel is missing or filtered
        // out gets no node.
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
    // Keyed by channel pointer and holding only channel nodes, so a pair whose DVBViewer channel
    // is not found looks up null and gets no node.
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

// Walks the whole DVBViewer tree on each call and keeps only channel nodes.
QList<QTreeWidgetItem*> TfrmPairing::DVBVChannelNodes() const
{
    QList<QTreeWidgetItem*> nodes;
    for (QTreeWidgetItem* node : AllDVBVNodes()) {
        if (IsDVBVChannelNode(node))
            nodes.append(node);
    }
    return nodes;
}

// Linear search of the top-level nodes; returns the first with this ID, or null.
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

// XMLTV channels appear in both trees, as top-level nodes here and as pairing nodes under
// DVBViewer channels, so both trees are walked.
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
        // Each tree has its own path mode: DVBViewer nodes in the XMLTV tree use FXMLTVPathMode.
        const TPathMode mode = tree == tvDVBV ? FDVBVPathMode : FXMLTVPathMode;
        for (QTreeWidgetItem* node : nodes) {
            if (const TDVBVChannel* channel = DVBVOf(node))
                node->setText(0, DVBVText(*channel, mode));
        }
    }
}

// Only one node carries the focus icon: the old one gets the plain XMLTV icon back before the new
// one is marked. A null node just clears the focus.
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

// Wraps around: with 5 nodes, focus on index 4 moves to (4 + 1) % 5 = 0.
void TfrmPairing::DoXMLTVNext()
{
    const int count = tvXMLTV->topLevelItemCount();
    if (FXMLTVFocusNode && count > 0)
        SetXMLTVFocusNode(tvXMLTV->topLevelItem((tvXMLTV->indexOfTopLevelItem(FXMLTVFocusNode) + 1) % count));
}

// Adding count before the modulo keeps it non-negative: from index 0 of 5, (0 + 5 - 1) % 5 = 4.
void TfrmPairing::DoXMLTVPrev()
{
    const int count = tvXMLTV->topLevelItemCount();
    if (FXMLTVFocusNode && count > 0)
        SetXMLTVFocusNode(tvXMLTV->topLevelItem((tvXMLTV->indexOfTopLevelItem(FXMLTVFocusNode) + count - 1) % count));
}

// A top-level node with no children has no pairing node under it and counts as unpaired. The
// search starts after xTN, or at the first node when xTN is null, and does not wrap.
QTreeWidgetItem* TfrmPairing::FindNextXMLTVUnpairedNode(const QTreeWidgetItem* xTN) const
{
    const int from = xTN ? tvXMLTV->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(xTN)) + 1 : 0;
    for (int i = from; i < tvXMLTV->topLevelItemCount(); ++i) {
        if (tvXMLTV->topLevelItem(i)->childCount() == 0)
            return tvXMLTV->topLevelItem(i);
    }
    return nullptr;
}

// Same rule backwards, starting before xTN, or at the last node when xTN is null.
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

// Beeps when no unpaired node follows; the focus stays where it is.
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

// Gives the found node its channel icon back and sets the index to -1, so the next forward search
// starts at the first node.
void TfrmPairing::ResetDVBVSearching()
{
    if (FDVBVFoundNode)
        SetIcon(FDVBVFoundNode, DVBVChannelIcon(*DVBVOf(FDVBVFoundNode)));
    FDVBVFoundNode = nullptr;
    FDVBVFoundIndex = -1;
}

// One entry per node of AllDVBVNodes, in the same depth-first order; non-channel nodes get an
// empty string, so a match's index is also that node's index in the list.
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
    // Backwards from index 0 or -1 the start would fall below 0, so it returns null at once; a
    // forward search from -1 starts at 0.
    if (!increasing && FDVBVFoundIndex < 1)
        return nullptr;
    const int found = FindPartialMatch(DVBVSearchNames(options), NormalizeName(s, options),
                                       increasing ? FDVBVFoundIndex + 1 : FDVBVFoundIndex - 1, increasing);
    if (found < 0)
        return nullptr;
    // The index goes straight into a fresh AllDVBVNodes list, which lines up with DVBVSearchNames
    // only while the tree is unchanged between the two walks.
    QTreeWidgetItem* node = AllDVBVNodes().at(found);
    if (FDVBVFoundNode)
        SetIcon(FDVBVFoundNode, DVBVChannelIcon(*DVBVOf(FDVBVFoundNode)));
    // The previous hit gets its channel icon back first, so only one node shows the search icon.
    SetIcon(node, piSearchHit);
    FDVBVFoundNode = node;
    FDVBVFoundIndex = found;
    tvDVBV->setFocus();
    tvDVBV->scrollToItem(node);
    tvDVBV->setCurrentItem(node);
    return node;
}

// Only checks; neither the hit nor its icon moves.
bool TfrmPairing::ThereIsANextDVBV(const QString& s, bool ignoreSpaces, bool ignoreCase) const
{
    const TNameOptions options{ignoreSpaces, ignoreCase};
    return FindPartialMatch(DVBVSearchNames(options), NormalizeName(s, options), FDVBVFoundIndex + 1, true) >= 0;
}

bool TfrmPairing::ThereIsAPrevDVBV(const QString& s, bool ignoreSpaces, bool ignoreCase) const
{
    const TNameOptions options{ignoreSpaces, ignoreCase};
    // Same rule as FindDVBVPartialMatch: nothing lies before index 0.
    return FDVBVFoundIndex >= 1 &&
           FindPartialMatch(DVBVSearchNames(options), NormalizeName(s, options), FDVBVFoundIndex - 1, false) >= 0;
}

// Matches display names of top-level nodes only, starting one past or one before the focused node;
// no focus or an empty normalized search text gives -1.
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

// FindXMLTVMatch starts one past the focus, so the first node is tested here by hand; otherwise a
// match on it would be skipped.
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
