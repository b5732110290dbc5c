// The suggested pairs of the pairing window: the review table, its keys, and what OK and Cancel leave behind.
#include "GuiFixture.h"

#include "pairing/UChannels.h"
#include "pairing/UPairingsFile.h"
#include "pairing/USuggestedPairs.h"
#include "ui/UPairing.h"
#include "ui/USuggestPairs.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

struct TServiceRow
{
    const char* Category;
    const char* Name;
    int No;
    bool Encrypted;
};

class SuggestPairsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ClearAll();
        const TServiceRow rows[] = {{"TV", "Das Erste HD", 1, false}, {"Pay TV", "Sky Cinema", 5, true},
                                    {"TV", "hr-fernsehen", 6, false}, {"TV", "Bloomberg European TV", 7, false},
                                    {"Pay TV", "Sky Sport", 8, true}, {"TV", "Arte", 9, false}};
        for (const TServiceRow& row : rows) {
            auto channel = std::make_unique<TDVBVChannel>();
            channel->rEPGChannelID.SetSID(static_cast<uint16_t>(100 + row.No));
            channel->rEPGChannelID.SetTunerType(2);
            channel->ChannelNo = row.No;
            channel->Root = QStringLiteral("Astra");
            channel->Category = QString::fromUtf8(row.Category);
            channel->Name = QString::fromUtf8(row.Name);
            channel->IsEncrypted = row.Encrypted;
            DVBVChannels().Add(std::move(channel));
        }
        AddXMLTV("ard.de", "Das Erste");
        AddXMLTV("sky.de", "Sky Cinema");
        AddXMLTV("hr.de", "hr");
        AddXMLTV("bloomberg.de", "Bloomberg Europe TV");
        AddXMLTV("ssat.de", "Sky Sport Austria");
        auto pair = std::make_unique<TChannelPair>();
        pair->ID = QStringLiteral("ard.de");
        pair->rEPGChannelID = DVBV("Das Erste HD")->rEPGChannelID;
        ChannelPairs().Add(std::move(pair));
    }
    void TearDown() override
    {
        ClearAll();
        GuiTest::TearDown();
    }
    static void ClearAll()
    {
        ClearChannelPairs();
        ClearXMLTVChannels();
        ClearDVBVChannels();
    }
    static void AddXMLTV(const char* id, const char* name)
    {
        XMLTVChannels().Add(std::make_unique<TXMLTVChannel>(
            TXMLTVChannel{QString::fromUtf8(id), QString::fromUtf8(name), umChannelElement | umProgrammeElement}));
    }
    static TDVBVChannel* DVBV(const char* name)
    {
        for (int32_t i = 0; i < DVBVChannels().Count(); ++i) {
            if (DVBVChannels().At(i)->Name == QString::fromUtf8(name))
                return DVBVChannels().At(i);
        }
        return nullptr;
    }
    static bool Paired(const char* xmltvID, const char* dvbvName)
    {
        return FindPair(DVBV(dvbvName)->rEPGChannelID, QString::fromUtf8(xmltvID)) != nullptr;
    }
    static QList<TSuggestedPair> Suggestions()
    {
        TRejectedPairs rejected;
        rejected.Load(RejectedPairsFileName());
        TMatcherOptions options;
        options.MinScore = ReviewMinScore;
        return SuggestPairsForUnpaired(rejected, options);
    }
    static int Column(const QTableWidget* table, const char* header)
    {
        for (int column = 0; column < table->columnCount(); ++column) {
            if (table->horizontalHeaderItem(column)->text() == QString::fromUtf8(header))
                return column;
        }
        ADD_FAILURE() << "no column " << header;
        return 0;
    }
    static QStringList ColumnTexts(const QTableWidget* table, const char* header)
    {
        QStringList texts;
        const int column = Column(table, header);
        for (int row = 0; row < table->rowCount(); ++row)
            texts.append(table->item(row, column)->text());
        return texts;
    }
    static int RowOf(const QTableWidget* table, const char* xmltvID)
    {
        return int(ColumnTexts(table, "XMLTV ID").indexOf(QString::fromUtf8(xmltvID)));
    }
    static void SelectRowOf(TfrmSuggestPairs* dialog, const char* xmltvID)
    {
        const int row = RowOf(dialog->Table(), xmltvID);
        ASSERT_GE(row, 0) << xmltvID;
        dialog->Table()->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    static TPairDecision DecisionOf(const TfrmSuggestPairs* dialog, const char* xmltvID)
    {
        return dialog->Decision(dialog->PairOfRow(RowOf(dialog->Table(), xmltvID)));
    }
    static QStringList IDs(const QList<TSuggestedPair>& pairs)
    {
        QStringList ids;
        for (const TSuggestedPair& pair : pairs)
            ids.append(pair.Guide->ID);
        ids.sort();
        return ids;
    }
    static QStringList Texts(const QTreeWidgetItem* parent)
    {
        QStringList texts;
        for (int i = 0; i < parent->childCount(); ++i)
            texts.append(parent->child(i)->text(0));
        return texts;
    }
    static QTreeWidgetItem* Find(QTreeWidget* tree, const QString& text, QTreeWidgetItem* parent = nullptr)
    {
        QTreeWidgetItem* root = parent ? parent : tree->invisibleRootItem();
        for (int i = 0; i < root->childCount(); ++i) {
            if (root->child(i)->text(0) == text)
                return root->child(i);
            if (QTreeWidgetItem* found = Find(tree, text, root->child(i)))
                return found;
        }
        return nullptr;
    }
    // Opens the suggestions from the pairing window and lets action decide.
    static void Suggest(TfrmPairing& window, std::function<void(TfrmSuggestPairs*)> action)
    {
        bool opened = false;
        WhenModal<TfrmSuggestPairs>([&opened, action](TfrmSuggestPairs* dialog) {
            opened = true;
            action(dialog);
        });
        Child<QPushButton>(&window, "btnSuggestPairs")->click();
        EXPECT_TRUE(opened);
    }
    static QByteArray ReadRejectedFile()
    {
        QFile file(RejectedPairsFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(SuggestPairsTest, TheTableShowsEveryUnpairedChannelWithItsProposalSurestFirst)
{
    TfrmSuggestPairs dialog(nullptr, Suggestions());
    const QTableWidget* table = dialog.Table();
    // Das Erste HD has a pairing, Arte no guide channel of its name.
    EXPECT_EQ(ColumnTexts(table, "XMLTV ID"), (QStringList{QStringLiteral("sky.de"), QStringLiteral("hr.de"),
                                                           QStringLiteral("bloomberg.de"), QStringLiteral("ssat.de")}));
    EXPECT_EQ(ColumnTexts(table, "DVBViewer Channel"),
              (QStringList{QStringLiteral("Sky Cinema"), QStringLiteral("hr-fernsehen"),
                           QStringLiteral("Bloomberg European TV"), QStringLiteral("Sky Sport")}));
    EXPECT_EQ(ColumnTexts(table, "Score").mid(0, 2), (QStringList{QStringLiteral("100"), QStringLiteral("90")}));
    EXPECT_EQ(ColumnTexts(table, "Score").at(3), QStringLiteral("70"));
    EXPECT_EQ(ColumnTexts(table, "XMLTV Channel").at(0), QStringLiteral("Sky Cinema"));
    EXPECT_EQ(ColumnTexts(table, "Group").at(0), QStringLiteral("Astra\\Pay TV"));
    for (const QString& why : ColumnTexts(table, "Why"))
        EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(ColumnTexts(table, "Decision"), QStringList(4, QString()));
    EXPECT_EQ(Child<QSpinBox>(&dialog, "edtMinScore")->value(), DefaultMinScore);
    EXPECT_EQ(Child<QLabel>(&dialog, "lblCounts")->text(), QStringLiteral("4 suggested: 0 to accept, 0 to reject"));
}

TEST_F(SuggestPairsTest, AnAcceptedPairIsShownAndSavedAsAHandMadePairing)
{
    TfrmPairing window;
    window.show();
    EXPECT_FALSE(Child<QPushButton>(&window, "btnSave")->isEnabled());
    Suggest(window, [](TfrmSuggestPairs* dialog) {
        // A click in the row's check box.
        const int row = RowOf(dialog->Table(), "sky.de");
        dialog->Table()->item(row, Column(dialog->Table(), "Decision"))->setCheckState(Qt::Checked);
        EXPECT_EQ(DecisionOf(dialog, "sky.de"), TPairDecision::pdAccept);
        EXPECT_EQ(dialog->Table()->item(row, Column(dialog->Table(), "Decision"))->text(), QStringLiteral("Accept"));
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    EXPECT_TRUE(Paired("sky.de", "Sky Cinema"));
    EXPECT_EQ(ChannelPairs().Count(), 2);
    EXPECT_TRUE(Paired("ard.de", "Das Erste HD"));
    // The nodes a pairing made by hand gets.
    QTreeWidgetItem* sky = Find(window.DVBVTree(), QStringLiteral("[5] Sky Cinema"));
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(Texts(sky), QStringList{QStringLiteral("Sky Cinema")});
    EXPECT_TRUE(sky->isExpanded());
    EXPECT_EQ(TfrmPairing::IconOf(sky->child(0)), piXMLTV);
    QTreeWidgetItem* guide = Find(window.XMLTVTree(), QStringLiteral("Sky Cinema"));
    EXPECT_EQ(Texts(guide), QStringList{QStringLiteral("[5] Sky Cinema\\Pay TV")});
    EXPECT_TRUE(window.IsDVBVPairedVisual(guide, sky));
    // Nothing is written before the user saves; then the new pairing is in Pairings.xml.
    EXPECT_FALSE(QFile::exists(RejectedPairsFileName()));
    ASSERT_TRUE(Child<QPushButton>(&window, "btnSave")->isEnabled());
    Child<QPushButton>(&window, "btnSave")->click();
    QFile file(PairingsFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("sky.de"));
    EXPECT_EQ(saved.count("<entry "), 2);
}

TEST_F(SuggestPairsTest, APairAcceptedWhileAHideFilterHidesItsChannelIsPairedAllTheSame)
{
    TfrmPairing window;
    window.SetHideFilters(1u << 1, 0); // encrypted channels out of the tree
    ASSERT_EQ(Find(window.DVBVTree(), QStringLiteral("[5] Sky Cinema")), nullptr);
    Suggest(window, [](TfrmSuggestPairs* dialog) {
        SelectRowOf(dialog, "sky.de");
        Child<QAction>(dialog->Table(), "actAccept")->trigger();
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    EXPECT_TRUE(Paired("sky.de", "Sky Cinema"));
    EXPECT_EQ(Texts(Find(window.XMLTVTree(), QStringLiteral("Sky Cinema"))),
              QStringList{QStringLiteral("[5] Sky Cinema\\Pay TV")});
    EXPECT_TRUE(Child<QPushButton>(&window, "btnSave")->isEnabled());
}

TEST_F(SuggestPairsTest, ARejectedPairIsKeptInTheFileAndNotSuggestedAgain)
{
    TfrmPairing window;
    Suggest(window, [](TfrmSuggestPairs* dialog) {
        SelectRowOf(dialog, "hr.de");
        Child<QAction>(dialog->Table(), "actReject")->trigger();
        EXPECT_EQ(Child<QLabel>(dialog, "lblCounts")->text(), QStringLiteral("4 suggested: 0 to accept, 1 to reject"));
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    EXPECT_EQ(ChannelPairs().Count(), 1);
    EXPECT_FALSE(Child<QPushButton>(&window, "btnSave")->isEnabled());
    const QByteArray line = QByteArrayLiteral("hr.de\t") + DVBV("hr-fernsehen")->rEPGChannelID.StoredText().toUtf8() +
                            QByteArrayLiteral("\thr\thr-fernsehen\n");
    EXPECT_EQ(ReadRejectedFile(), line);

    QStringList offered;
    Suggest(window, [&offered](TfrmSuggestPairs* dialog) {
        offered = ColumnTexts(dialog->Table(), "XMLTV ID");
        Child<QPushButton>(dialog, "btnCancel")->click();
    });
    EXPECT_EQ(offered,
              (QStringList{QStringLiteral("sky.de"), QStringLiteral("bloomberg.de"), QStringLiteral("ssat.de")}));
    EXPECT_EQ(ReadRejectedFile(), line);
}

TEST_F(SuggestPairsTest, NothingLeftToSuggestIsSaid)
{
    TRejectedPairs rejected;
    for (const TSuggestedPair& pair : Suggestions())
        rejected.Add(pair);
    ASSERT_TRUE(rejected.Save(RejectedPairsFileName()));
    TfrmPairing window;
    Child<QPushButton>(&window, "btnSuggestPairs")->click();
    ASSERT_EQ(FBoxes.Shown.size(), 1);
    EXPECT_TRUE(FBoxes.Texts().at(0).startsWith(QStringLiteral("No pairs to suggest")));
}

TEST_F(SuggestPairsTest, CancelAddsAndRejectsNothing)
{
    TfrmPairing window;
    Suggest(window, [](TfrmSuggestPairs* dialog) {
        Child<QPushButton>(dialog, "btnAcceptFrom")->click();
        SelectRowOf(dialog, "ssat.de");
        Child<QAction>(dialog->Table(), "actReject")->trigger();
        Child<QPushButton>(dialog, "btnCancel")->click();
    });
    EXPECT_EQ(ChannelPairs().Count(), 1);
    EXPECT_FALSE(QFile::exists(RejectedPairsFileName()));
    EXPECT_FALSE(Child<QPushButton>(&window, "btnSave")->isEnabled());
    EXPECT_EQ(Find(window.XMLTVTree(), QStringLiteral("Sky Cinema"))->childCount(), 0);
}

struct TAcceptFromCase
{
    int MinScore;
    const char* Rejected; // rejected before "Accept All", or null
    QStringList Accepted;
};

TEST_F(SuggestPairsTest, AcceptAllTakesExactlyThePairsFromTheScoreOnAndLeavesRejectionsAlone)
{
    const QList<TSuggestedPair> pairs = Suggestions();
    int similar = 0; // Bloomberg's score: similar spelling, somewhere from 60 to 89
    for (const TSuggestedPair& pair : pairs)
        similar = pair.Guide->ID == QStringLiteral("bloomberg.de") ? pair.Score : similar;
    ASSERT_GT(similar, 70);
    ASSERT_LT(similar, 90);
    const QString sky = QStringLiteral("sky.de"), hr = QStringLiteral("hr.de"), bb = QStringLiteral("bloomberg.de"),
                  sport = QStringLiteral("ssat.de");
    const TAcceptFromCase cases[] = {
        {100, nullptr, {sky}},
        {90, nullptr, {hr, sky}},
        {similar, nullptr, {bb, hr, sky}},
        {similar + 1, nullptr, {hr, sky}},
        {60, nullptr, {bb, hr, sky, sport}},
        {60, "hr.de", {bb, sky, sport}},
    };
    for (const TAcceptFromCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.MinScore << " rejected " << (c.Rejected ? c.Rejected : "-"));
        TfrmSuggestPairs dialog(nullptr, pairs);
        if (c.Rejected) {
            SelectRowOf(&dialog, c.Rejected);
            Child<QAction>(dialog.Table(), "actReject")->trigger();
        }
        Child<QSpinBox>(&dialog, "edtMinScore")->setValue(c.MinScore);
        Child<QPushButton>(&dialog, "btnAcceptFrom")->click();
        EXPECT_EQ(IDs(dialog.Decided(TPairDecision::pdAccept)), c.Accepted);
        EXPECT_EQ(IDs(dialog.Decided(TPairDecision::pdReject)),
                  c.Rejected ? QStringList{QString::fromUtf8(c.Rejected)} : QStringList());
    }
}

TEST_F(SuggestPairsTest, AcceptAllThenOKPairsThoseChannels)
{
    TfrmPairing window;
    Suggest(window, [](TfrmSuggestPairs* dialog) {
        Child<QPushButton>(dialog, "btnAcceptFrom")->click();
        Child<QPushButton>(dialog, "btnOK")->click();
    });
    EXPECT_TRUE(Paired("sky.de", "Sky Cinema"));
    EXPECT_TRUE(Paired("hr.de", "hr-fernsehen"));
    EXPECT_EQ(ChannelPairs().Count(), 3);
    EXPECT_EQ(Texts(Find(window.DVBVTree(), QStringLiteral("[6] hr-fernsehen"))), QStringList{QStringLiteral("hr")});
}

// Space accepts, Del and R reject, each toggling back when pressed again; the arrows move, Shift extends the
// selection, Enter is OK.
TEST_F(SuggestPairsTest, KeysDecideTheSelectedRows)
{
    struct TStep
    {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        TPairDecision First;  // the row of sky.de, the first
        TPairDecision Second; // the row of hr.de, below it
    };
    using enum TPairDecision;
    const TStep steps[] = {
        {Qt::Key_Space, Qt::NoModifier, pdAccept, pdUndecided},
        {Qt::Key_Space, Qt::NoModifier, pdUndecided, pdUndecided},
        {Qt::Key_Down, Qt::NoModifier, pdUndecided, pdUndecided},
        {Qt::Key_Delete, Qt::NoModifier, pdUndecided, pdReject},
        {Qt::Key_R, Qt::NoModifier, pdUndecided, pdUndecided},
        {Qt::Key_R, Qt::NoModifier, pdUndecided, pdReject},
        {Qt::Key_Space, Qt::NoModifier, pdUndecided, pdAccept},
        {Qt::Key_Up, Qt::ShiftModifier, pdUndecided, pdAccept},
        {Qt::Key_Space, Qt::NoModifier, pdAccept, pdAccept},
        {Qt::Key_Space, Qt::NoModifier, pdUndecided, pdUndecided},
        {Qt::Key_Delete, Qt::NoModifier, pdReject, pdReject},
    };
    TfrmSuggestPairs dialog(nullptr, Suggestions());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTableWidget* table = dialog.Table();
    ASSERT_TRUE(table->hasFocus());
    ASSERT_EQ(RowOf(table, "sky.de"), 0);
    ASSERT_EQ(RowOf(table, "hr.de"), 1);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i + 1);
        QTest::keyClick(table, steps[i].Key, steps[i].Modifiers);
        EXPECT_EQ(DecisionOf(&dialog, "sky.de"), steps[i].First);
        EXPECT_EQ(DecisionOf(&dialog, "hr.de"), steps[i].Second);
    }
    // R did not search the rows: the selection is where the arrows left it.
    EXPECT_EQ(table->selectionModel()->selectedRows().size(), 2);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(IDs(dialog.Decided(pdReject)), (QStringList{QStringLiteral("hr.de"), QStringLiteral("sky.de")}));
}

TEST_F(SuggestPairsTest, ClickedHeadersSortTheRowsAndDecisionsMoveWithThem)
{
    TfrmSuggestPairs dialog(nullptr, Suggestions());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTableWidget* table = dialog.Table();
    SelectRowOf(&dialog, "hr.de");
    Child<QAction>(table, "actAccept")->trigger();
    QHeaderView* header = table->horizontalHeader();
    auto clickHeader = [&](const char* text) {
        const int column = Column(table, text);
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(header->sortIndicatorSection(), column);
    };
    auto expectSorted = [&](const char* column, bool numbers) {
        QStringList texts = ColumnTexts(table, column);
        QStringList sorted = texts;
        std::sort(sorted.begin(), sorted.end(),
                  [numbers](const QString& a, const QString& b) { return numbers ? a.toInt() < b.toInt() : a < b; });
        if (header->sortIndicatorOrder() == Qt::DescendingOrder)
            std::reverse(sorted.begin(), sorted.end());
        EXPECT_EQ(texts, sorted) << column;
    };
    // Sorted by score, highest first: a click turns it round.
    clickHeader("Score");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    expectSorted("Score", true);
    EXPECT_EQ(ColumnTexts(table, "XMLTV ID").last(), QStringLiteral("sky.de"));
    clickHeader("XMLTV Channel");
    expectSorted("XMLTV Channel", false);
    clickHeader("XMLTV Channel");
    expectSorted("XMLTV Channel", false);
    const int row = RowOf(table, "hr.de");
    EXPECT_EQ(table->item(row, Column(table, "Decision"))->text(), QStringLiteral("Accept"));
    EXPECT_EQ(table->item(row, Column(table, "Decision"))->checkState(), Qt::Checked);
    EXPECT_EQ(DecisionOf(&dialog, "hr.de"), TPairDecision::pdAccept);
    EXPECT_EQ(IDs(dialog.Decided(TPairDecision::pdAccept)), QStringList{QStringLiteral("hr.de")});
}

} // namespace
