// The pairing window with its search, auto-pair, orphan, filter and time-share windows.
#include "GuiFixture.h"

#include "pairing/UAutoPair.h"
#include "pairing/UChannels.h"
#include "pairing/UPairingsFile.h"
#include "ui/ULogViewer.h"
#include "ui/UOrphants.h"
#include "ui/UPairSearch.h"
#include "ui/UPairing.h"
#include "ui/UPairingDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

namespace {

// GUI tests that drive the pairing window and its dialogs against a fixed world of six DVBViewer
// channels, six XMLTV channels and three pairings, all built in the fixture's SetUp. SetUp fills
// the global channel and pairing lists and installs an ask-pair handler that records each question
// in Asked and answers from AskAnswers. TearDown removes that handler and clears the lists, so
// every test starts from the same state. Modal dialogs are scripted with WhenModal before the
// action that opens them, and message boxes are captured in FBoxes, with their answers queued in
// FBoxes.Answers. The Find, Texts and Action helpers locate tree items by text prefix, read child
// texts and fetch named actions.
struct TChannelRow
{
    // Top-level folder of the DVBViewer tree; Category is the folder under it and Name is the
    // channel leaf.
    const char* Root;
    const char* Category;
    const char* Name;
    // Shown as the "[No] " prefix of the channel's tree text, and added to 100 to form the
    // channel's SID.
    int No;
    bool Encrypted;
    bool Favorite;
    bool Radio;
};

// Fixture shared by every test here; Asked and AskAnswers carry the ask-pair traffic between the
// handler and the tests.
class PairingWindowTest : public GuiTest
{
protected:
    // Builds the shared data once per test; the expected tree texts, counts and orphan numbers in
    // the tests below all follow from these rows.
    void SetUp() override
    {
        GuiTest::SetUp();
        ClearAll();
        // Rows are listed in category order TV, Radio, Pay TV under Astra, and that is the order
        // the unsorted tree shows; both Pay TV channels are encrypted, which the hide-filter test
        // relies on.
        const TChannelRow rows[] = {{"Astra", "TV", "ZDF HD", 0, false, false, false},
                                    {"Astra", "TV", "Das Erste HD", 1, false, true, false},
                                    {"Astra", "Radio", "Bayern 3", 2, false, false, true},
                                    {"Astra", "Pay TV", "Sky Sport", 4, true, false, false},
                                    {"Astra", "Pay TV", "Sky Cinema", 5, true, false, false},
                                    {"Cable", "TV", "Arte", 7, false, false, false}};
        for (const TChannelRow& row : rows) {
            auto channel = std::make_unique<TDVBVChannel>();
            // SID is 100 plus the channel number, so Sky Cinema (No 5) gets 105, which is the 105
            // seen in the ask text "[0-0-105-1]".
            channel->rEPGChannelID.SetSID(static_cast<uint16_t>(100 + row.No));
            channel->rEPGChannelID.SetTunerType(2);
            channel->ChannelNo = row.No;
            channel->Root = QString::fromUtf8(row.Root);
            channel->Category = QString::fromUtf8(row.Category);
            channel->Name = QString::fromUtf8(row.Name);
            channel->IsEncrypted = row.Encrypted;
            channel->IsFavorite = row.Favorite;
            channel->IsRadio = row.Radio;
            DVBVChannels().Add(std::move(channel));
        }
        // Each XMLTV channel gets a bitmask of which element kinds it has; the three partial ones
        // below make one orphan of each kind: br3.de has only a channel element, noname.de only
        // programmes, and old.de neither.
        AddXMLTV("ard.de", "Das Erste", umChannelElement | umProgrammeElement);
        AddXMLTV("zdf.de", "ZDF", umChannelElement | umProgrammeElement);
        AddXMLTV("sky.de", "Sky Cinema", umChannelElement | umProgrammeElement);
        AddXMLTV("br3.de", "Bayern 3", umChannelElement);
        // An empty name makes the XMLTV tree show the ID instead, as " [noname.de]".
        AddXMLTV("noname.de", "", umProgrammeElement);
        AddXMLTV("old.de", "", 0);
        // Das Erste HD is paired twice (ard.de and old.de), and ZDF HD once, giving three pairs.
        Pair("ard.de", "Das Erste HD");
        Pair("zdf.de", "ZDF HD");
        // Pair returns the stored pair, so the name can be set on it; old.de has no name of its
        // own and appears as "Old Channel" through this pairing.
        Pair("old.de", "Das Erste HD")->XMLTVName = QStringLiteral("Old Channel");
        // Records every question and answers from the queue in order; once the queue is empty it
        // answers apNo, so an unexpected question declines rather than pairs.
        SetAskPairHandler([this](QWidget*, const TAskPairRequest& request) {
            Asked.append(request);
            if (AskAnswers.isEmpty())
                return TAskPairAnswer::apNo;
            return AskAnswers.takeFirst();
        });
    }
    // The handler captures this, so it is removed first; leaving it installed would let later code
    // call into a destroyed fixture.
    void TearDown() override
    {
        SetAskPairHandler(nullptr);
        ClearAll();
        GuiTest::TearDown();
    }
    // Called from both SetUp and TearDown; it also resets the two globals, because one test sets
    // RemovedPairCount and would otherwise affect the next.
    static void ClearAll()
    {
        ClearChannelPairs();
        ClearXMLTVChannels();
        ClearDVBVChannels();
        PairNamesCompleted = false;
        RemovedPairCount = 0;
    }
    // mode is the element bitmask built from umChannelElement and umProgrammeElement; 0 means
    // neither.
    static void AddXMLTV(const char* id, const char* name, uint8_t mode)
    {
        XMLTVChannels().Add(
            std::make_unique<TXMLTVChannel>(TXMLTVChannel{QString::fromUtf8(id), QString::fromUtf8(name), mode}));
    }
    // Linear search by exact name that returns nullptr when nothing matches; Pair dereferences the
    // result, so the name given to Pair must exist.
    static TDVBVChannel* DVBV(const QString& name)
    {
        for (int32_t i = 0; i < DVBVChannels().Count(); ++i) {
            if (DVBVChannels().At(i)->Name == name)
                return DVBVChannels().At(i);
        }
        return nullptr;
    }
    // A pair is keyed by the XMLTV ID plus the DVBViewer channel's rEPGChannelID, which FindPair
    // later uses to look it up.
    static TChannelPair* Pair(const char* id, const char* dvbvName)
    {
        auto pair = std::make_unique<TChannelPair>();
        pair->ID = QString::fromUtf8(id);
        pair->rEPGChannelID = DVBV(QString::fromUtf8(dvbvName))->rEPGChannelID;
        return ChannelPairs().Add(std::move(pair));
    }
    // Depth-first, pre-order search returning the first item whose column-0 text starts with
    // prefix; because it matches prefixes, searching "ZDF HD" only works once channel numbers are
    // hidden.
    static QTreeWidgetItem* Find(QTreeWidget* tree, const QString& prefix, QTreeWidgetItem* parent = nullptr)
    {
        QTreeWidgetItem* root = parent ? parent : tree->invisibleRootItem();
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0).startsWith(prefix))
                return root->child(i);
            if (QTreeWidgetItem* found = Find(tree, prefix, root->child(i)))
                return found;
        }
        return nullptr;
    }
    // Only direct children, column 0; pass invisibleRootItem() to get the top level.
    static QStringList Texts(const QTreeWidgetItem* parent)
    {
        QStringList texts;
        for (int i = 0; i < parent->childCount(); ++i)
            texts.append(parent->child(i)->text(0));
        return texts;
    }
    // Looks the action up by object name among the window's children.
    static QAction* Action(QWidget* window, const char* name) { return Child<QAction>(window, name); }

    QList<TAskPairRequest> Asked;
    QList<TAskPairAnswer> AskAnswers;
};

TEST_F(PairingWindowTest, TreesShowChannelsPairingsAndOrphans)
{
    TfrmPairing window;
    window.show();
    QTreeWidget* tvDVBV = window.DVBVTree();
    QTreeWidget* tvXMLTV = window.XMLTVTree();
    // Roots appear in the order the channels were added: Astra first, then Cable.
    EXPECT_EQ(Texts(tvDVBV->invisibleRootItem()), (QStringList{QStringLiteral("Astra"), QStringLiteral("Cable")}));
    // Categories appear in order of first appearance, not alphabetically.
    EXPECT_EQ(Texts(tvDVBV->topLevelItem(0)),
              (QStringList{QStringLiteral("TV"), QStringLiteral("Radio"), QStringLiteral("Pay TV")}));
    QTreeWidgetItem* erste = Find(tvDVBV, QStringLiteral("[1] Das Erste HD"));
    ASSERT_NE(erste, nullptr);
    EXPECT_EQ(erste->text(0), QStringLiteral("[1] Das Erste HD"));
    // Das Erste HD is the only favourite row, hence the favourite icon.
    EXPECT_EQ(TfrmPairing::IconOf(erste), piTVFavorite);
    // One DVBViewer channel paired with two XMLTV channels shows both.
    EXPECT_EQ(Texts(erste), (QStringList{QStringLiteral("Das Erste"), QStringLiteral("Old Channel")}));
    // The XMLTV tree: list order, names from pairings for channels without one, DVBViewer nodes with small path.
    EXPECT_EQ(Texts(tvXMLTV->invisibleRootItem()),
              (QStringList{QStringLiteral("Das Erste"), QStringLiteral("ZDF"), QStringLiteral("Sky Cinema"),
                           QStringLiteral("Bayern 3"), QStringLiteral(" [noname.de]"), QStringLiteral("Old Channel")}));
    // A DVBViewer node under an XMLTV channel shows name and category only; the full-path option
    // adds the root as well.
    EXPECT_EQ(Texts(tvXMLTV->topLevelItem(0)), QStringList{QStringLiteral("[1] Das Erste HD\\TV")});
    // Focus starts on the first XMLTV channel and is marked by its own icon.
    EXPECT_EQ(window.XMLTVFocusNode(), tvXMLTV->topLevelItem(0));
    EXPECT_EQ(TfrmPairing::IconOf(tvXMLTV->topLevelItem(0)), piXMLTVFocus);
    EXPECT_EQ(Child<QLabel>(&window, "pnlXMLTVTop")->text(), QStringLiteral("XMLTV Channels (6)"));
    // Each label counts one channel, from the br3.de, noname.de and old.de rows of SetUp.
    for (const char* name : {"lblOrphantsChannel", "lblOrphantsProgramme", "lblOrphantsBoth"}) {
        EXPECT_TRUE(Child<QLabel>(&window, name)->isVisible()) << name;
        EXPECT_EQ(Child<QLabel>(&window, name)->text(), QStringLiteral("1"));
    }
    // Save stays disabled until something changes, and no box appears because RemovedPairCount is
    // 0.
    EXPECT_FALSE(Child<QPushButton>(&window, "btnSave")->isEnabled());
    EXPECT_TRUE(FBoxes.Shown.isEmpty());
}

TEST_F(PairingWindowTest, HidingEncryptedChannelsDropsTheirCategoryButKeepsTheRoot)
{
    TfrmPairing window;
    // BitBox(1) is the box that hides encrypted channels here; it removes both Pay TV rows, so
    // their category goes while Astra keeps TV and Radio.
    WhenModal<TfrmHideFilter>([](TfrmHideFilter* filter) {
        filter->BitBox(1)->setChecked(true);
        Child<QPushButton>(filter, "btnOK")->click();
    });
    Action(&window, "miDHideFilter")->trigger();
    EXPECT_EQ(Texts(window.DVBVTree()->topLevelItem(0)), (QStringList{QStringLiteral("TV"), QStringLiteral("Radio")}));
    EXPECT_EQ(window.DVBVTree()->topLevelItemCount(), 2);

    // The filter window opens with the filter in force; Cancel changes nothing.
    bool shownChecked = false;
    // The dialog must open with the filter already in force; BitBox(0) is then checked but
    // discarded by Cancel, so ZDF HD stays visible.
    WhenModal<TfrmHideFilter>([&](TfrmHideFilter* filter) {
        shownChecked = filter->BitBox(1)->isChecked();
        filter->BitBox(0)->setChecked(true);
        Child<QPushButton>(filter, "btnCancel")->click();
    });
    Action(&window, "miDHideFilter")->trigger();
    EXPECT_TRUE(shownChecked);
    EXPECT_NE(Find(window.DVBVTree(), QStringLiteral("[0] ZDF HD")), nullptr);
}

TEST_F(PairingWindowTest, ClickingAChannelPairsTheFocusedXMLTVChannelAfterAsking)
{
    TfrmPairing window;
    // Moves the XMLTV focus to Sky Cinema, which the DVBViewer click then pairs with.
    window.XMLTVNodeClicked(Find(window.XMLTVTree(), QStringLiteral("Sky Cinema")));
    QTreeWidgetItem* sky = Find(window.DVBVTree(), QStringLiteral("[5] Sky Cinema"));
    AskAnswers = {TAskPairAnswer::apYes};
    window.DVBVNodeClicked(sky);
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0].Caption, QStringLiteral("PAIR?"));
    // XMLTV text is "name   [id]"; DVBViewer text is "[No] name   (category\root  [ID])", with the
    // SID 105 from SetUp.
    EXPECT_EQ(Asked[0].XMLTVText, QStringLiteral("Sky Cinema   [sky.de]"));
    EXPECT_EQ(Asked[0].DVBVText, QStringLiteral("[5] Sky Cinema   (Pay TV\\Astra  [0-0-105-1])"));
    EXPECT_NE(FindPair(DVBV(QStringLiteral("Sky Cinema"))->rEPGChannelID, QStringLiteral("sky.de")), nullptr);
    // Pairing adds a child to both sides: under the DVBViewer channel and under the focused XMLTV
    // node.
    EXPECT_EQ(Texts(sky), QStringList{QStringLiteral("Sky Cinema")});
    EXPECT_EQ(Texts(window.XMLTVFocusNode()), QStringList{QStringLiteral("[5] Sky Cinema\\Pay TV")});
    EXPECT_TRUE(Child<QPushButton>(&window, "btnSave")->isEnabled());

    // Already shown as a child: nothing is asked.
    window.DVBVNodeClicked(sky);
    EXPECT_EQ(Asked.size(), 1);
}

TEST_F(PairingWindowTest, UnpairingFromEitherTree)
{
    TfrmPairing window;
    QTreeWidgetItem* zdf = Find(window.DVBVTree(), QStringLiteral("[0] ZDF HD"));
    AskAnswers = {TAskPairAnswer::apYes};
    // Clicking a pairing child asks to unpair and also offers timings; apYes removes the pair from
    // both trees and the list.
    window.DVBVNodeClicked(zdf->child(0));
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_EQ(Asked[0].Caption, QStringLiteral("UNPAIR?    (Or Set/Edit Timings)"));
    EXPECT_TRUE(Asked[0].Timings);
    EXPECT_EQ(zdf->childCount(), 0);
    EXPECT_EQ(Find(window.XMLTVTree(), QStringLiteral("ZDF"))->childCount(), 0);
    EXPECT_EQ(FindPairOfXMLTVChannel(QStringLiteral("zdf.de")), nullptr);

    // Del on a DVBViewer node of the XMLTV tree.
    QTreeWidgetItem* ard = window.XMLTVTree()->topLevelItem(0);
    window.XMLTVTree()->setCurrentItem(ard->child(0));
    // The first answer (apNo) goes to the action, so the child stays; the second (apYes) goes to
    // the direct call, which removes it.
    AskAnswers = {TAskPairAnswer::apNo, TAskPairAnswer::apYes};
    Child<QAction>(window.XMLTVTree(), "actUnpairXMLTV")->trigger();
    EXPECT_EQ(ard->childCount(), 1);
    window.UnpairSelectedXMLTVNode();
    EXPECT_EQ(ard->childCount(), 0);
    // Only the old.de pairing is left, so of three pairs one remains.
    EXPECT_EQ(Texts(Find(window.DVBVTree(), QStringLiteral("[1] Das Erste HD"))),
              QStringList{QStringLiteral("Old Channel")});
    EXPECT_EQ(ChannelPairs().Count(), 1);
}

TEST_F(PairingWindowTest, UnpairAllAfterConfirmation)
{
    TfrmPairing window;
    // baNo on the first click keeps all three pairs; baYes on the second removes them.
    FBoxes.Answers = {TBoxAnswer::baNo, TBoxAnswer::baYes};
    Child<QPushButton>(&window, "btnUnpairAll")->click();
    EXPECT_EQ(ChannelPairs().Count(), 3);
    Child<QPushButton>(&window, "btnUnpairAll")->click();
    EXPECT_EQ(FBoxes.Texts().last(), QStringLiteral("Unpair all. Are you sure?"));
    EXPECT_EQ(ChannelPairs().Count(), 0);
    EXPECT_EQ(Find(window.DVBVTree(), QStringLiteral("[1] Das Erste HD"))->childCount(), 0);
    EXPECT_EQ(window.XMLTVTree()->topLevelItem(0)->childCount(), 0);
    EXPECT_TRUE(Child<QPushButton>(&window, "btnSave")->isEnabled());
}

TEST_F(PairingWindowTest, TimingsDialogStoresAWindowAcrossMidnight)
{
    TfrmPairing window;
    QTreeWidgetItem* pairing = Find(window.DVBVTree(), QStringLiteral("[1] Das Erste HD"))->child(0);
    bool okDisabledAtFirst = false;
    WhenModal<TfrmTimeShare>([&](TfrmTimeShare* dialog) {
        // OK starts disabled, and the From time stays disabled until the interval box is checked.
        okDisabledAtFirst = !Child<QPushButton>(dialog, "btnOK")->isEnabled();
        EXPECT_FALSE(Child<QTimeEdit>(dialog, "tpFrom")->isEnabled());
        Child<QCheckBox>(dialog, "cbUseTimeInterval")->setChecked(true);
        Child<QTimeEdit>(dialog, "tpFrom")->setTime(QTime(22, 0));
        Child<QTimeEdit>(dialog, "tpTo")->setTime(QTime(6, 0));
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    AskAnswers = {TAskPairAnswer::apTimings};
    window.DVBVNodeClicked(pairing);
    EXPECT_TRUE(okDisabledAtFirst);
    const TChannelPair* pair = FindPair(DVBV(QStringLiteral("Das Erste HD"))->rEPGChannelID, QStringLiteral("ard.de"));
    // Minutes since midnight: 22:00 gives 1320 and 06:00 gives 360; From above To is kept as
    // given, a window across midnight, with no shift.
    EXPECT_EQ(TimingsOf(*pair), (TTimings{1320, 360, 0}));
    EXPECT_EQ(TfrmPairing::IconOf(pairing), piTimed);
    EXPECT_TRUE(Child<QPushButton>(&window, "btnSave")->isEnabled());
}

TEST_F(PairingWindowTest, TimingsOffAgainAndAShiftWithoutWindow)
{
    TChannelPair* pair = ChannelPairs().At(0);
    // Set before the window is built, so the tree starts with the timed icon; 120 minutes appears
    // in the dialog as 02:00.
    SetTimings(*pair, TTimings{60, 120, 0});
    TfrmPairing window;
    QTreeWidgetItem* pairing = Find(window.DVBVTree(), QStringLiteral("[1] Das Erste HD"))->child(0);
    EXPECT_EQ(TfrmPairing::IconOf(pairing), piTimed);
    WhenModal<TfrmTimeShare>([](TfrmTimeShare* dialog) {
        EXPECT_EQ(Child<QTimeEdit>(dialog, "tpTo")->time(), QTime(2, 0));
        Child<QCheckBox>(dialog, "cbUseTimeInterval")->setChecked(false);
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    AskAnswers = {TAskPairAnswer::apTimings};
    window.DVBVNodeClicked(pairing);
    // -1 for both ends means no interval; with no shift either, the icon goes back to plain XMLTV.
    EXPECT_EQ(TimingsOf(*pair), (TTimings{-1, -1, 0}));
    EXPECT_EQ(TfrmPairing::IconOf(pairing), piXMLTV);

    WhenModal<TfrmTimeShare>([](TfrmTimeShare* dialog) {
        Child<QLineEdit>(dialog, "edtAdjustMinutes")->setText(QStringLiteral("-60"));
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    AskAnswers = {TAskPairAnswer::apTimings};
    window.DVBVNodeClicked(pairing);
    // A shift alone, without an interval, is enough for the timed icon.
    EXPECT_EQ(TimingsOf(*pair), (TTimings{-1, -1, -60}));
    EXPECT_EQ(TfrmPairing::IconOf(pairing), piTimed);

    // A minutes field that is no number: the error is shown and the shift stays.
    WhenModal<TfrmTimeShare>([](TfrmTimeShare* dialog) {
        Child<QLineEdit>(dialog, "edtAdjustMinutes")->setText(QStringLiteral("ten"));
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    AskAnswers = {TAskPairAnswer::apTimings};
    window.DVBVNodeClicked(pairing);
    // The bad text leaves the stored shift at -60 and raises an error box that names the field.
    EXPECT_EQ(pair->tsAdjust, -60);
    ASSERT_FALSE(FBoxes.Shown.isEmpty());
    EXPECT_EQ(FBoxes.Shown.last().Kind, TBoxKind::bkError);
    EXPECT_EQ(FBoxes.Shown.last().Text,
              QStringLiteral("'ten' is not a valid integer value for \"First Adjust Timings by (minutes)\""));
}

// The texts of the labels a window shows.
QStringList LabelTexts(QWidget* window)
{
    // isVisibleTo checks visibility relative to the window, so this works on windows that were
    // never shown.
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window))
            texts.append(label->text());
    }
    return texts;
}

// Window managers cut a long title short: what a window asks is in its text as well.
TEST_F(PairingWindowTest, AskWindowsSayInTheirTextWhatTheirTitleAsks)
{
    TfrmPairing window;
    QList<QStringList> asked;
    // Replaces the fixture handler for this test: it builds the real ask window for each question,
    // reads its labels and declines.
    SetAskPairHandler([&asked](QWidget*, const TAskPairRequest& request) {
        TfrmAskPair ask(nullptr, request);
        asked.append(LabelTexts(&ask));
        return TAskPairAnswer::apNo;
    });
    WhenModal<TfrmAutoPair>([](TfrmAutoPair* criteria) { Child<QPushButton>(criteria, "btnGo")->click(); });
    Child<QPushButton>(&window, "btnAutoPair")->click();
    ASSERT_FALSE(asked.isEmpty());
    // The pattern allows a single space after "PAIR?", while request captions carry four (see the
    // auto-pair test), so this checks the label's own wording; indexOf 0 means it is the first
    // visible label.
    const QRegularExpression question(QStringLiteral("^PAIR\\? \\(Match type: [^)]+\\)$"));
    for (const QStringList& texts : asked)
        EXPECT_EQ(texts.indexOf(question), 0) << texts.join(QLatin1Char('|')).toStdString();

    TChannelPair pair;
    // Built directly on a default pair to check that its label states the question.
    TfrmTimeShare timings(nullptr, pair, QStringLiteral("x"), QStringLiteral("d"));
    EXPECT_TRUE(LabelTexts(&timings).contains(QStringLiteral("Force Time Interval and/or Adjust Time")));
}

TEST_F(PairingWindowTest, ChannelNumbersAndAlphaSorting)
{
    TfrmPairing window;
    // Hides the "[No] " prefixes in both trees; triggering again shows them.
    Action(&window, "miDShowChannelNo")->trigger();
    EXPECT_NE(Find(window.DVBVTree(), QStringLiteral("ZDF HD")), nullptr);
    EXPECT_EQ(Texts(window.XMLTVTree()->topLevelItem(0)), QStringList{QStringLiteral("Das Erste HD\\TV")});
    Action(&window, "miDShowChannelNo")->trigger();
    EXPECT_EQ(Texts(window.XMLTVTree()->topLevelItem(0)), QStringList{QStringLiteral("[1] Das Erste HD\\TV")});

    // Names, not numbers, decide: [5] Sky Cinema before [4] Sky Sport, [1] Das Erste HD before [0] ZDF HD.
    Action(&window, "miDAlphaSorted")->trigger();
    QTreeWidgetItem* astra = window.DVBVTree()->topLevelItem(0);
    EXPECT_EQ(Texts(astra), (QStringList{QStringLiteral("Pay TV"), QStringLiteral("Radio"), QStringLiteral("TV")}));
    EXPECT_EQ(Texts(astra->child(0)), (QStringList{QStringLiteral("[5] Sky Cinema"), QStringLiteral("[4] Sky Sport")}));
    EXPECT_EQ(Texts(astra->child(2)), (QStringList{QStringLiteral("[1] Das Erste HD"), QStringLiteral("[0] ZDF HD")}));
    // Sorting off restores list order, where TV comes first with ZDF HD (No 0) before Das Erste HD
    // (No 1).
    Action(&window, "miDAlphaSorted")->trigger();
    EXPECT_EQ(Texts(window.DVBVTree()->topLevelItem(0)->child(0)),
              (QStringList{QStringLiteral("[0] ZDF HD"), QStringLiteral("[1] Das Erste HD")}));

    // List view drops the folders: six channels at top level, and item 1 is Das Erste HD (No 1)
    // with its two pairings.
    Action(&window, "miDListView")->trigger();
    EXPECT_EQ(window.DVBVTree()->topLevelItemCount(), 6);
    EXPECT_TRUE(window.IsDVBVChannelNode(window.DVBVTree()->topLevelItem(1)));
    EXPECT_EQ(window.DVBVTree()->topLevelItem(1)->childCount(), 2);

    Action(&window, "miXShowID")->trigger();
    // Showing IDs appends " [id]" to XMLTV names.
    EXPECT_EQ(window.XMLTVTree()->topLevelItem(0)->text(0), QStringLiteral("Das Erste [ard.de]"));
    Action(&window, "miXFullPath")->trigger();
    EXPECT_EQ(window.XMLTVTree()->topLevelItem(0)->child(0)->text(0), QStringLiteral("[1] Das Erste HD\\TV\\Astra"));
}

TEST_F(PairingWindowTest, NavigationWrapsAndFindsUnpairedChannels)
{
    TfrmPairing window;
    QTreeWidget* tree = window.XMLTVTree();
    // Prev on the first item wraps to the last (index 5, Old Channel), and Next from there wraps
    // back to index 0.
    window.DoXMLTVPrev();
    EXPECT_EQ(window.XMLTVFocusNode(), tree->topLevelItem(5));
    window.DoXMLTVNext();
    EXPECT_EQ(window.XMLTVFocusNode(), tree->topLevelItem(0));
    // The icon of the node that lost focus is restored.
    EXPECT_EQ(TfrmPairing::IconOf(tree->topLevelItem(5)), piXMLTV);
    // From Das Erste, ZDF is paired, so the next unpaired channel is Sky Cinema.
    window.DoXMLTVNextUnpaired();
    EXPECT_EQ(window.XMLTVFocusNode()->text(0), QStringLiteral("Sky Cinema"));
    window.DoXMLTVPrevUnpaired();
    EXPECT_EQ(window.XMLTVFocusNode()->text(0), QStringLiteral("Sky Cinema"));

    // With a filter hiding paired channels, Prev on the first still moves to the last.
    window.SetHideFilters(0, 1u << 6);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    window.DoXMLTVPrev();
    EXPECT_EQ(window.XMLTVFocusNode()->text(0), QStringLiteral(" [noname.de]"));
}

TEST_F(PairingWindowTest, ClosingAsksOnlyWhenUnsaved)
{
    {
        TfrmPairing window;
        window.show();
        // Nothing changed, so Exit closes without a box.
        Child<QPushButton>(&window, "btnExit")->click();
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(FBoxes.Shown.isEmpty());
    }
    TfrmPairing window;
    window.show();
    AskAnswers = {TAskPairAnswer::apYes};
    // Focus is still on Das Erste, so this pairs ard.de with Bayern 3 and leaves unsaved changes.
    window.DVBVNodeClicked(Find(window.DVBVTree(), QStringLiteral("[2] Bayern 3")));
    // Cancel keeps the window open; Yes saves and closes.
    FBoxes.Answers = {TBoxAnswer::baCancel, TBoxAnswer::baYes};
    Child<QPushButton>(&window, "btnExit")->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(FBoxes.Texts().last(), QStringLiteral("Pairings are not saved! Save?"));
    EXPECT_TRUE(FBoxes.Shown.last().YesNoCancel);
    Child<QPushButton>(&window, "btnExit")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.PairingsSaved());
    QFile file(PairingsFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three pairs from SetUp plus the new one give four entries.
    EXPECT_EQ(file.readAll().count("<entry "), 4);
}

TEST_F(PairingWindowTest, RemovedPairingsAreReportedWhenTheWindowAppears)
{
    RemovedPairCount = 3;
    TfrmPairing window;
    window.show();
    // The report comes after the window appears, so events are pumped up to 50 times (at most
    // about half a second) until a box shows.
    for (int i = 0; i < 50 && FBoxes.Shown.isEmpty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_EQ(FBoxes.Shown[0].Heading, QStringLiteral("3 DVBViewer pairing orphants found."));
    EXPECT_TRUE(FBoxes.Shown[0].Text.startsWith(QStringLiteral("A DVBViewer pairing orphant is")));
    // Removed pairings count as a change, so Save is enabled.
    EXPECT_TRUE(Child<QPushButton>(&window, "btnSave")->isEnabled());
}

TEST_F(PairingWindowTest, AutoPairRunPairsByNameAndReportsTheEnd)
{
    TfrmPairing window;
    // Accepts the criteria dialog with its defaults.
    WhenModal<TfrmAutoPair>([](TfrmAutoPair* criteria) { Child<QPushButton>(criteria, "btnGo")->click(); });
    AskAnswers = {TAskPairAnswer::apYes};
    Child<QPushButton>(&window, "btnAutoPair")->click();
    // Bayern 3 exactly (not asked); Sky Cinema exactly; nothing else is unpaired with a matching name.
    EXPECT_NE(FindPair(DVBV(QStringLiteral("Bayern 3"))->rEPGChannelID, QStringLiteral("br3.de")), nullptr);
    EXPECT_NE(FindPair(DVBV(QStringLiteral("Sky Cinema"))->rEPGChannelID, QStringLiteral("sky.de")), nullptr);
    EXPECT_EQ(FBoxes.Texts().last(), QStringLiteral("Auto Pair Session Finished."));
    // Every question in an auto-pair run offers Stop and Ignore.
    for (const TAskPairRequest& request : Asked) {
        EXPECT_TRUE(request.Caption.startsWith(QStringLiteral("PAIR?    (Match type: ")));
        EXPECT_TRUE(request.StopAndIgnore);
    }
}

TEST_F(PairingWindowTest, AutoPairCriteriaRefuseAnIllegalNumber)
{
    TfrmAutoPair criteria;
    criteria.show();
    Child<QCheckBox>(&criteria, "cbMatchFirst")->setChecked(true);
    Child<QLineEdit>(&criteria, "edtFirstChars")->setText(QStringLiteral("0"));
    // 0 is refused with a box; the dialog stays open and its result stays 0.
    Child<QPushButton>(&criteria, "btnGo")->click();
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Not a legal number for \"Match First\": the number of "
                                                         "characters must be 1 or more")});
    EXPECT_TRUE(criteria.isVisible());
    EXPECT_EQ(criteria.result(), 0);
    Child<QLineEdit>(&criteria, "edtFirstChars")->setText(QStringLiteral("4"));
    Child<QPushButton>(&criteria, "btnGo")->click();
    EXPECT_EQ(criteria.result(), QDialog::Accepted);
    // Accepting stores the number and switches that match type on.
    EXPECT_EQ(criteria.Criteria().FirstChars, 4);
    EXPECT_TRUE(criteria.Criteria().Use[mtFirstChars]);
}

TEST_F(PairingWindowTest, BothOrphantsStartCheckedAndAreDeletedWithTheirPairings)
{
    TfrmPairing window;
    window.show();
    // "Both" orphans start checked: old.de is the one, shown as "name[id]", with the full
    // DVBViewer path of its pairing as a child.
    WhenModal<TfrmDeleteOrphantsCustom>([](TfrmDeleteOrphantsCustom* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("XMLTV Orphants \"Both\""));
        EXPECT_EQ(dialog->NumberOfChecked, 1);
        EXPECT_EQ(Child<QLabel>(dialog, "lblChecked")->text(), QStringLiteral("Checked: 1"));
        QTreeWidgetItem* node = dialog->Tree()->topLevelItem(0);
        EXPECT_EQ(node->text(0), QStringLiteral("Old Channel[old.de]"));
        EXPECT_EQ(Texts(node), QStringList{QStringLiteral("Astra\\TV\\Das Erste HD")});
        Child<QPushButton>(dialog, "btnDeleteChecked")->click();
    });
    Child<QPushButton>(&window, "btnOrphantsBoth")->click();
    // Deleting removes the XMLTV channel and its pairing: pairs go from 3 to 2 and the channel
    // count from 6 to 5, and the label hides at zero.
    EXPECT_EQ(FindXMLTVChannel(QStringLiteral("old.de")), nullptr);
    EXPECT_EQ(FindPairOfXMLTVChannel(QStringLiteral("old.de")), nullptr);
    EXPECT_EQ(ChannelPairs().Count(), 2);
    EXPECT_FALSE(Child<QLabel>(&window, "lblOrphantsBoth")->isVisible());
    EXPECT_EQ(Child<QLabel>(&window, "pnlXMLTVTop")->text(), QStringLiteral("XMLTV Channels (5)"));
    EXPECT_EQ(Texts(Find(window.DVBVTree(), QStringLiteral("[1] Das Erste HD"))),
              QStringList{QStringLiteral("Das Erste")});
    EXPECT_TRUE(Child<QPushButton>(&window, "btnSave")->isEnabled());

    // With no orphans left, the dialog shows a placeholder item and disables all its actions.
    WhenModal<TfrmDeleteOrphantsCustom>([](TfrmDeleteOrphantsCustom* dialog) {
        EXPECT_TRUE(dialog->NoOrphants);
        EXPECT_EQ(dialog->Tree()->topLevelItem(0)->text(0), QStringLiteral("<No Orphants of this type Found>"));
        for (QAction* action : dialog->actions())
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
        Child<QPushButton>(dialog, "btnCancel")->click();
    });
    Child<QPushButton>(&window, "btnOrphantsBoth")->click();
}

TEST_F(PairingWindowTest, ProgrammeOrphantsStartUncheckedAndCancelChangesNothing)
{
    TfrmPairing window;
    // Programme orphans start unchecked, so Delete stays disabled until inverting checks the one
    // item; Cancel keeps br3.de.
    WhenModal<TfrmDeleteOrphantsCustom>([](TfrmDeleteOrphantsCustom* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("XMLTV Orphants <programme>"));
        EXPECT_EQ(dialog->NumberOfChecked, 0);
        EXPECT_FALSE(dialog->actDeleteChecked->isEnabled());
        dialog->actInvertChecking->trigger();
        EXPECT_EQ(dialog->NumberOfChecked, 1);
        EXPECT_TRUE(dialog->actDeleteChecked->isEnabled());
        Child<QPushButton>(dialog, "btnCancel")->click();
    });
    Child<QPushButton>(&window, "btnOrphantsProgramme")->click();
    EXPECT_NE(FindXMLTVChannel(QStringLiteral("br3.de")), nullptr);
}

TEST_F(PairingWindowTest, DVBViewerSearchStepsThroughHitsAndPairs)
{
    TfrmPairing window;
    window.show();
    window.XMLTVNodeClicked(Find(window.XMLTVTree(), QStringLiteral("Sky Cinema")));
    WhenModal<TfrmDVBVSearch>([&](TfrmDVBVSearch* search) {
        // The upper-case text still matches, and the first hit in tree order is Sky Sport (No 4);
        // Prev is disabled on the first hit.
        Child<QLineEdit>(search, "edtSearch")->setText(QStringLiteral("SKY"));
        EXPECT_EQ(window.DVBVFoundNode()->text(0), QStringLiteral("[4] Sky Sport"));
        EXPECT_EQ(TfrmPairing::IconOf(window.DVBVFoundNode()), piSearchHit);
        EXPECT_TRUE(Child<QPushButton>(search, "btnNext")->isEnabled());
        EXPECT_FALSE(Child<QPushButton>(search, "btnPrev")->isEnabled());
        Child<QPushButton>(search, "btnNext")->click();
        // Moving on restores the previous hit's own icon; Next is disabled on the last hit.
        EXPECT_EQ(window.DVBVFoundNode()->text(0), QStringLiteral("[5] Sky Cinema"));
        EXPECT_EQ(TfrmPairing::IconOf(Find(window.DVBVTree(), QStringLiteral("[4] Sky Sport"))), piTVEncrypted);
        EXPECT_FALSE(Child<QPushButton>(search, "btnNext")->isEnabled());
        EXPECT_EQ(Child<QLabel>(search, "lblXMLTV")->text(), QStringLiteral("Sky Cinema   [sky.de]"));
        // Pairs the hit with the focused XMLTV channel, then disables itself since the two are now
        // paired.
        Child<QPushButton>(search, "btnPair")->click();
        EXPECT_FALSE(Child<QPushButton>(search, "btnPair")->isEnabled());
        Child<QPushButton>(search, "btnOK")->click();
    });
    Action(&window, "miDSearch")->trigger();
    EXPECT_NE(FindPair(DVBV(QStringLiteral("Sky Cinema"))->rEPGChannelID, QStringLiteral("sky.de")), nullptr);
    // Closing the search clears the found node and resets the index to -1.
    EXPECT_EQ(window.DVBVFoundNode(), nullptr);
    EXPECT_EQ(window.DVBVFoundIndex(), -1);
}

TEST_F(PairingWindowTest, XMLTVSearchKeepsTheFirstChannelWhenOnlyItMatches)
{
    TfrmPairing window;
    // Focus moves to ZDF first, so the search has to move it back to index 0 for the only match.
    window.DoXMLTVNext();
    WhenModal<TfrmXMLTVSearch>([&](TfrmXMLTVSearch* search) {
        Child<QLineEdit>(search, "edtSearch")->setText(QStringLiteral("erste"));
        EXPECT_EQ(window.XMLTVFocusNode(), window.XMLTVTree()->topLevelItem(0));
        EXPECT_FALSE(Child<QPushButton>(search, "btnNext")->isEnabled());
        // "bayern-3" still finds "Bayern 3".
        Child<QLineEdit>(search, "edtSearch")->setText(QStringLiteral("bayern-3"));
        EXPECT_EQ(window.XMLTVFocusNode()->text(0), QStringLiteral("Bayern 3"));
        EXPECT_TRUE(Child<QPushButton>(search, "btnPrev")->isEnabled() == false);
        Child<QPushButton>(search, "btnOK")->click();
    });
    Action(&window, "miXSearch")->trigger();
}

TEST_F(PairingWindowTest, PairSearchCopiesTheTextIntoTheXMLTVSearch)
{
    TfrmPairing window;
    window.show();
    WhenModal<TfrmPairSearch>([&](TfrmPairSearch* search) {
        // Text typed here is copied into the XMLTV search field, and both trees jump to their ZDF
        // entries.
        Child<QLineEdit>(search, "edtSearch")->setText(QStringLiteral("zdf"));
        EXPECT_EQ(Child<QLineEdit>(search, "edtXMLTVSearch")->text(), QStringLiteral("zdf"));
        EXPECT_EQ(window.XMLTVFocusNode()->text(0), QStringLiteral("ZDF"));
        EXPECT_EQ(window.DVBVFoundNode()->text(0), QStringLiteral("[0] ZDF HD"));
        // Already paired with each other: PAIR! stays disabled.
        EXPECT_FALSE(Child<QPushButton>(search, "btnPair")->isEnabled());
        Child<QPushButton>(search, "btnOK")->click();
    });
    Child<QPushButton>(&window, "btnPairSearch")->click();
}

} // namespace

namespace {

TEST_F(PairingWindowTest, MouseClicksFocusAndPair)
{
    TfrmPairing window;
    window.show();
    QTreeWidget* tvXMLTV = window.XMLTVTree();
    QTreeWidgetItem* bayern = Find(tvXMLTV, QStringLiteral("Bayern 3"));
    // A left click on an XMLTV item focuses it.
    QTest::mouseClick(tvXMLTV->viewport(), Qt::LeftButton, {}, tvXMLTV->visualItemRect(bayern).center());
    EXPECT_EQ(window.XMLTVFocusNode(), bayern);
    // Right clicks neither focus nor pair.
    QTreeWidgetItem* zdf = Find(tvXMLTV, QStringLiteral("ZDF"));
    QTest::mouseClick(tvXMLTV->viewport(), Qt::RightButton, {}, tvXMLTV->visualItemRect(zdf).center());
    EXPECT_EQ(window.XMLTVFocusNode(), bayern);

    QTreeWidget* tvDVBV = window.DVBVTree();
    QTreeWidgetItem* radio = Find(tvDVBV, QStringLiteral("[2] Bayern 3"));
    // Scrolling first keeps the item's rectangle inside the viewport, so the click lands on it.
    tvDVBV->scrollToItem(radio);
    AskAnswers = {TAskPairAnswer::apYes};
    // Focus is on Bayern 3 (br3.de), so the question is answered apYes and the click pairs it.
    QTest::mouseClick(tvDVBV->viewport(), Qt::LeftButton, {}, tvDVBV->visualItemRect(radio).center());
    ASSERT_EQ(Asked.size(), 1);
    EXPECT_NE(FindPair(DVBV(QStringLiteral("Bayern 3"))->rEPGChannelID, QStringLiteral("br3.de")), nullptr);
    // A click on a folder asks nothing.
    QTest::mouseClick(tvDVBV->viewport(), Qt::LeftButton, {}, tvDVBV->visualItemRect(tvDVBV->topLevelItem(0)).center());
    EXPECT_EQ(Asked.size(), 1);
}

TEST_F(PairingWindowTest, PairingsLogShowsTheAnalysisTextWithoutBlocking)
{
    QWidget owner;
    // The owner holds the log; its parent must be the owner again when the window is gone, or Qt
    // would delete it with the window.
    auto* log = new TfrmParingLog(&owner);
    {
        // The third argument is the analysis text that the log shows.
        TfrmPairing window(nullptr, log, QStringLiteral("CHANNEL PAIRING LOG\nSuccess!"));
        window.show();
        Child<QPushButton>(&window, "btnPairingsLog")->click();
        EXPECT_TRUE(log->isVisible());
        EXPECT_TRUE(log->Text().contains(QStringLiteral("CHANNEL PAIRING LOG")));
        // A child of the modal pairing window, so that it takes input while that window is open.
        EXPECT_EQ(log->parentWidget(), &window);
        // The log becomes a child of the pairing window yet stays a separate top-level window.
        EXPECT_TRUE(log->isWindow());
        // Exit hides the log and hands it back to its owner.
        Child<QPushButton>(&window, "btnExit")->click();
        EXPECT_FALSE(log->isVisible());
        EXPECT_EQ(log->parentWidget(), &owner);

        // Destroyed without closing: the log still goes back to its owner.
        Child<QPushButton>(&window, "btnPairingsLog")->click();
        EXPECT_EQ(log->parentWidget(), &window);
    }
    EXPECT_EQ(log->parentWidget(), &owner);
    EXPECT_FALSE(log->isVisible());
}

TEST_F(PairingWindowTest, XMLTVAlphaSortingAndBackToListOrder)
{
    TfrmPairing window;
    // The leading space puts " [noname.de]" first; Das Erste, now at index 2, keeps its pairing
    // child.
    Action(&window, "miXAlphaSorted")->trigger();
    EXPECT_EQ(Texts(window.XMLTVTree()->invisibleRootItem()),
              (QStringList{QStringLiteral(" [noname.de]"), QStringLiteral("Bayern 3"), QStringLiteral("Das Erste"),
                           QStringLiteral("Old Channel"), QStringLiteral("Sky Cinema"), QStringLiteral("ZDF")}));
    EXPECT_EQ(window.XMLTVTree()->topLevelItem(2)->childCount(), 1);
    // Turning sorting off restores list order, and the pairing child is kept.
    Action(&window, "miXAlphaSorted")->trigger();
    EXPECT_EQ(window.XMLTVTree()->topLevelItem(0)->text(0), QStringLiteral("Das Erste"));
    EXPECT_EQ(window.XMLTVTree()->topLevelItem(0)->childCount(), 1);
}

TEST_F(PairingWindowTest, CheckBoxesOfTheOrphantTreeToggleByKey)
{
    AddXMLTV("chan2.de", "Second", umChannelElement);
    // Built directly with two IDs; the tree shows them sorted by text, so Bayern 3 comes before
    // Second.
    TfrmDeleteOrphantsCustom dialog(nullptr, dxNotInProgramme, {QStringLiteral("chan2.de"), QStringLiteral("br3.de")});
    dialog.show();
    QTreeWidget* tree = dialog.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Bayern 3[br3.de]"));
    tree->setCurrentItem(tree->topLevelItem(0));
    // Space toggles the current item's check; Shift+Down then brings the count back to 0.
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(dialog.NumberOfChecked, 1);
    QTest::keyClick(tree, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(dialog.NumberOfChecked, 0);
    dialog.actCheckAll->trigger();
    EXPECT_EQ(dialog.NumberOfChecked, 2);
    dialog.actUncheckAll->trigger();
    EXPECT_EQ(dialog.NumberOfChecked, 0);
    // A direct check-state change is counted too; only chan2.de is checked, so it is the only ID
    // to delete.
    tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(dialog.NumberOfChecked, 1);
    Child<QPushButton>(&dialog, "btnDeleteChecked")->click();
    EXPECT_EQ(dialog.ToDelete, QStringList{QStringLiteral("chan2.de")});
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace

namespace {

TEST_F(PairingWindowTest, AskWindowAnswers)
{
    // The request's second text is the XMLTV line and its third the DVBViewer line.
    TAskPairRequest request{QStringLiteral("PAIR?    (Match type: Exact)"), QStringLiteral("x"), QStringLiteral("d")};
    request.StopAndIgnore = true;
    // DefaultNo makes No the default button.
    request.DefaultNo = true;
    {
        TfrmAskPair ask(nullptr, request);
        EXPECT_TRUE(Child<QPushButton>(&ask, "btnNo")->isDefault());
        EXPECT_EQ(Child<QLabel>(&ask, "lblXMLTV")->text(), QStringLiteral("x"));
        Child<QPushButton>(&ask, "btnIgnore")->click();
        EXPECT_EQ(ask.Answer(), TAskPairAnswer::apIgnore);
    }
    {
        TfrmAskPair ask(nullptr, request);
        // With Stop and Ignore offered, closing the window means apStop.
        ask.reject();
        EXPECT_EQ(ask.Answer(), TAskPairAnswer::apStop);
    }
    // A plain request has neither Stop nor Timings buttons, and closing it means apNo.
    TfrmAskPair plain(nullptr, TAskPairRequest{QStringLiteral("PAIR?"), QStringLiteral("x"), QStringLiteral("d")});
    EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("btnStop")), nullptr);
    EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("btnTimings")), nullptr);
    plain.reject();
    EXPECT_EQ(plain.Answer(), TAskPairAnswer::apNo);
}

} // namespace
