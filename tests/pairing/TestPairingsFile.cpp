/*
 * Tests loading, saving and validating the Pairings.xml file, which pairs DVBViewer channels,
 * identified by TEPGChannelID, with XMLTV channel ids. Each test fills the global DVBViewer, XMLTV
 * and pairing lists through the helpers. It then calls SavePairings, LoadPairings or
 * ValidatePairings and checks the bytes written, the pairs read back, the log lines and ErrorType.
 * LoadPairings and ValidatePairings report through a TWorkerSteps whose Log appends to FLog and
 * whose StopRequested turns true once FLog reaches FStopAfter lines, so a test can stop a load at
 * a chosen point. SetUp and TearDown clear the lists and ErrorType so no state passes between
 * tests.
 */
#include "pairing/UPairingsFile.h"

#include "core/UGlobals.h"
#include "core/UMessages.h"
#include "core/URunState.h"
#include "pairing/UChannels.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestPrinting.h"

#include <gtest/gtest.h>

namespace {

QString Fixture(const char* name)
{
    return QStringLiteral(TAVO_TEST_DATA "/pairing/") + QLatin1String(name);
}

// Builds a TEPGChannelID through its four setters.
TEPGChannelID MakeID(uint16_t nid, uint16_t tid, uint16_t sid, uint8_t tunerType)
{
    TEPGChannelID id;
    id.SetNID(nid);
    id.SetTID(tid);
    id.SetSID(sid);
    id.SetTunerType(tunerType);
    return id;
}

// Returns the whole content of a file, or an empty array when it cannot be opened, so a missing
// file compares unequal to any expected content.
QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records each message as its heading and text joined by CRLF, the form the failed-save test
// compares against.
class TRecordingMessages final : public TUserMessages
{
public:
    void ShowInformation(const QString& heading, const QString& text) override
    {
        Shown.append(heading + QStringLiteral("\r\n") + text);
    }
    void ShowError(const QString& heading, const QString& text) override
    {
        Shown.append(heading + QStringLiteral("\r\n") + text);
    }
    QStringList Shown;
};

class PairingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearAll();
        ErrorType = 0;
        ASSERT_TRUE(FDir.isValid());
        FSteps.Log = [this](const QString& line) { FLog.append(line); };
        // With FStopAfter at its default of -1, a load never stops; otherwise the stop is seen
        // once that many lines are logged.
        FSteps.StopRequested = [this] { return FStopAfter >= 0 && FLog.size() >= FStopAfter; };
    }
    void TearDown() override
    {
        ClearAll();
        ErrorType = 0;
        SetUserMessages(nullptr);
    }
    static void ClearAll()
    {
        ClearChannelPairs();
        ClearXMLTVChannels();
        ClearDVBVChannels();
    }
    QString FileName() const { return FDir.path() + QStringLiteral("/Pairings.xml"); }

    // Registers a DVBViewer channel under root Astra and category TV. Together with the name,
    // these form the Astra\TV\name DVBViewer names the tests expect.
    static TDVBVChannel* AddDVBV(const TEPGChannelID& id, const QString& name)
    {
        auto channel = std::make_unique<TDVBVChannel>();
        channel->rEPGChannelID = id;
        channel->Root = QStringLiteral("Astra");
        channel->Category = QStringLiteral("TV");
        channel->Name = name;
        return DVBVChannels().Add(std::move(channel));
    }
    // Registers an XMLTV channel, marked by default as listed by a <channel> element.
    static TXMLTVChannel* AddXMLTV(const QString& id, const QString& name, uint8_t mode = umChannelElement)
    {
        return XMLTVChannels().Add(std::make_unique<TXMLTVChannel>(TXMLTVChannel{id, name, mode}));
    }
    // Adds a pair directly, without names. The defaults of -1 for tsFrom and tsTo and 0 for
    // tsAdjust are the values for which no time attribute is written.
    static TChannelPair* AddRawPair(const TEPGChannelID& id, const QString& xmltvID, int32_t from = -1, int32_t to = -1,
                                    int32_t adjust = 0)
    {
        auto pair = std::make_unique<TChannelPair>();
        pair->rEPGChannelID = id;
        pair->ID = xmltvID;
        pair->tsFrom = from;
        pair->tsTo = to;
        pair->tsAdjust = adjust;
        return ChannelPairs().Add(std::move(pair));
    }

    QTemporaryDir FDir;
    TWorkerSteps FSteps;
    QStringList FLog;
    qsizetype FStopAfter = -1;
};

} // namespace

TEST_F(PairingsFile, WritesAttributesOnlyWhenTheyApply)
{
    // gone has no DVBViewer channel, so its entry gets no DVBViewerName attribute.
    const TEPGChannelID a = MakeID(1, 1079, 28106, 2), b = MakeID(1, 1079, 28107, 2), gone = MakeID(9, 9, 9, 2);
    AddDVBV(a, QStringLiteral("One"));
    AddDVBV(b, QStringLiteral("Two & Co"));
    // A name with surrounding spaces is written unchanged, while an empty XMLTV name is left out.
    AddXMLTV(QStringLiteral("one.de"), QStringLiteral(" Spaced "));
    AddXMLTV(QStringLiteral("two.de"), QString());
    AddRawPair(a, QStringLiteral("one.de"));
    AddRawPair(b, QStringLiteral("two.de"), 1320, 120, -60);
    AddRawPair(gone, QStringLiteral("<three>"), -1, -1, 15);
    // Two pairs of the same DVBViewer channel stay separate entries, each under its own XMLTV id.
    AddRawPair(a, QStringLiteral("two.de"), 0, 360);
    ChannelPairs().At(0)->DVBViewerName = QStringLiteral("stale name, the list's wins");

    ASSERT_TRUE(SavePairings(FileName()));
    // CRLF line ends and entries in list order. Attributes come in the order name, DVBViewerName,
    // XMLTVName, tsFrom, tsTo, tsAdjust, with & < > escaped, and the id's StoredText is the
    // element text. A tsFrom of 0 is written; only -1 is left out.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<settings>\r\n"
        "  <section name=\"Channels\">\r\n"
        "    <entry name=\"one.de\" DVBViewerName=\"Astra\\TV\\One\" XMLTVName=\" Spaced \">" +
        a.StoredText().toUtf8() +
        "</entry>\r\n"
        "    <entry name=\"two.de\" DVBViewerName=\"Astra\\TV\\Two &amp; Co\" tsFrom=\"1320\" tsTo=\"120\" "
        "tsAdjust=\"-60\">" +
        b.StoredText().toUtf8() +
        "</entry>\r\n"
        "    <entry name=\"&lt;three&gt;\" tsAdjust=\"15\">" +
        gone.StoredText().toUtf8() +
        "</entry>\r\n"
        "    <entry name=\"two.de\" DVBViewerName=\"Astra\\TV\\One\" tsFrom=\"0\" tsTo=\"360\">" +
        a.StoredText().toUtf8() +
        "</entry>\r\n"
        "  </section>\r\n"
        "</settings>\r\n";
    EXPECT_EQ(ReadBytes(FileName()), expected);
}

TEST_F(PairingsFile, RoundTripKeepsEveryField)
{
    // b uses larger values and a different tuner type, to check that every field of the id
    // survives the round trip.
    const TEPGChannelID a = MakeID(1, 1079, 28106, 2), b = MakeID(0x85, 0x3, 0x2B66, 7);
    AddDVBV(a, QStringLiteral("One"));
    AddDVBV(b, QStringLiteral("Two"));
    AddXMLTV(QStringLiteral("one.de"), QStringLiteral(" Spaced \"quoted\" "));
    AddRawPair(a, QStringLiteral("one.de"), 1320, 120, -60);
    // Two.DE has no XMLTV channel, so it reads back with an empty XMLTVName; the case of the id is
    // kept.
    AddRawPair(b, QStringLiteral("Two.DE"), -1, -1, 0);
    AddRawPair(b, QStringLiteral("one.de"), 0, 1439, 90);
    ASSERT_TRUE(SavePairings(FileName()));

    // Only the pairs are cleared, so the saved DVBViewer and XMLTV names must come back from the
    // file itself.
    ClearChannelPairs();
    ASSERT_TRUE(LoadPairings(FSteps, FileName()));
    ASSERT_EQ(ChannelPairs().Count(), 3);
    const struct
    {
        TEPGChannelID id;
        const char* xmltvID;
        const char* dvbvName;
        const char* xmltvName;
        int32_t from, to, adjust;
    } expected[] = {
        {a, "one.de", "Astra\\TV\\One", " Spaced \"quoted\" ", 1320, 120, -60},
        {b, "Two.DE", "Astra\\TV\\Two", "", -1, -1, 0},
        {b, "one.de", "Astra\\TV\\Two", " Spaced \"quoted\" ", 0, 1439, 90},
    };
    for (int i = 0; i < 3; ++i) {
        const TChannelPair& pair = *ChannelPairs().At(i);
        const auto& e = expected[i];
        EXPECT_EQ(pair.rEPGChannelID, e.id) << i;
        EXPECT_EQ(pair.ID, QString::fromUtf8(e.xmltvID)) << i;
        EXPECT_EQ(pair.DVBViewerName, QString::fromUtf8(e.dvbvName)) << i;
        EXPECT_EQ(pair.XMLTVName, QString::fromUtf8(e.xmltvName)) << i;
        EXPECT_EQ(pair.tsFrom, e.from) << i;
        EXPECT_EQ(pair.tsTo, e.to) << i;
        EXPECT_EQ(pair.tsAdjust, e.adjust) << i;
    }
    const QString path = QDir(FDir.path()).absoluteFilePath(QStringLiteral("Pairings.xml"));
    // The load logs its start, Success!, the processing of the file, then one line per entry
    // giving the id's StoredText, the XMLTV id and a bracketed id form.
    ASSERT_GE(FLog.size(), 4);
    EXPECT_EQ(FLog.at(0), QStringLiteral("Loading: ") + path);
    EXPECT_EQ(FLog.at(1), QStringLiteral("Success!"));
    EXPECT_EQ(FLog.at(2), QStringLiteral("Processing: ") + path);
    EXPECT_EQ(FLog.at(3), a.StoredText() + QStringLiteral("   one.de   [1-1079-28106-1]"));
    EXPECT_EQ(ErrorType.load(), 0);
}

// A second save leaves the bytes of the first file in Pairings.bak next to it.
TEST_F(PairingsFile, SavingTwiceKeepsTheFirstAsBackup)
{
    AddRawPair(MakeID(1, 1, 1, 1), QStringLiteral("first"));
    ASSERT_TRUE(SavePairings(FileName()));
    const QByteArray first = ReadBytes(FileName());
    AddRawPair(MakeID(1, 1, 2, 1), QStringLiteral("second"));
    ASSERT_TRUE(SavePairings(FileName()));
    EXPECT_EQ(ReadBytes(FDir.path() + QStringLiteral("/Pairings.bak")), first);
    EXPECT_TRUE(ReadBytes(FileName()).contains("second"));
}

TEST_F(PairingsFile, FailedWriteKeepsThePreviousFileAndTellsTheUser)
{
    TRecordingMessages messages;
    SetUserMessages(&messages);
    const bool wasSilent = Silent;
    // Silent is cleared so that the failure is shown through the installed messages; it is
    // restored before any assertion can return early.
    Silent = false;
    // The atomic writer's temporary name adds characters to this name and so passes the file system's
    // limit, while the file itself and the backup can be written.
    const QString longName = FDir.path() + QLatin1Char('/') + QString(250, QLatin1Char('p'));
    AddRawPair(MakeID(1, 1, 1, 1), QStringLiteral("first"));
    {
        QFile previous(longName);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write("previous content");
    }
    const bool saved = SavePairings(longName);
    Silent = wasSilent;
    ASSERT_FALSE(saved);
    EXPECT_EQ(ReadBytes(longName), QByteArray("previous content"));
    // The backup is still named Pairings.bak, not derived from the long file name, and holds the
    // previous content.
    EXPECT_EQ(ReadBytes(FDir.path() + QStringLiteral("/Pairings.bak")), QByteArray("previous content"));
    // Exactly one message is shown, asking the user to rename the backup by hand.
    ASSERT_EQ(messages.Shown.size(), 1);
    EXPECT_EQ(
        messages.Shown.at(0),
        QStringLiteral("Could not write file Pairings.xml\r\nPlease if possible rename Pairings.bak to Pairings.xml"));
}

// A missing file logs two lines and returns false, without raising or setting ErrorType.
TEST_F(PairingsFile, MissingFileIsReportedNotRaised)
{
    EXPECT_FALSE(LoadPairings(FSteps, FileName()));
    const QString path = QDir(FDir.path()).absoluteFilePath(QStringLiteral("Pairings.xml"));
    EXPECT_EQ(FLog, (QStringList{QStringLiteral("Loading: ") + path, QStringLiteral("Pairings.xml not found.")}));
    EXPECT_EQ(ChannelPairs().Count(), 0);
    EXPECT_EQ(ErrorType.load(), 0);
}

TEST_F(PairingsFile, TextThatIsNoNumberStopsTheLoadWithError10)
{
    // The load must throw a TavoException carrying the bad text; returning normally fails the
    // test.
    try {
        LoadPairings(FSteps, Fixture("pairings-bad-number.xml"));
        FAIL() << "no exception";
    } catch (const TavoException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Converting error: 56295431965x346"));
    }
    EXPECT_EQ(ErrorType.load(), 10);
    ASSERT_GE(FLog.size(), 2);
    // The last two log lines are the error and the advice to redo the pairings.
    EXPECT_EQ(FLog.mid(FLog.size() - 2),
              (QStringList{QStringLiteral("Converting error: 56295431965x346"),
                           QStringLiteral("You probably need to redo your Pairings, sorry.")}));
    // Entries before the broken one were read, nothing after it.
    ASSERT_EQ(ChannelPairs().Count(), 1);
    EXPECT_EQ(ChannelPairs().At(0)->ID, QStringLiteral("first.de"));
    EXPECT_EQ(ChannelPairs().At(0)->DVBViewerName, QStringLiteral("Astra\\TV\\First"));
}

TEST_F(PairingsFile, BadTimeAttributesAreDroppedSilently)
{
    ASSERT_TRUE(LoadPairings(FSteps, Fixture("pairings-bad-time-attributes.xml")));
    // Each entry with a bad time attribute is kept, but with the defaults -1, -1 and 0. Only
    // good.de keeps its full interval, and adjust-only.de keeps just its adjustment.
    const struct
    {
        const char* id;
        int32_t from, to, adjust;
    } expected[] = {
        {"bad-from.de", -1, -1, 0},  {"from-without-to.de", -1, -1, 0}, {"bad-adjust.de", -1, -1, 0},
        {"good.de", 1320, 120, -60}, {"adjust-only.de", -1, -1, 5},
    };
    ASSERT_EQ(ChannelPairs().Count(), 5);
    for (int i = 0; i < 5; ++i) {
        const TChannelPair& pair = *ChannelPairs().At(i);
        EXPECT_EQ(pair.ID, QString::fromUtf8(expected[i].id));
        EXPECT_EQ(pair.tsFrom, expected[i].from) << expected[i].id;
        EXPECT_EQ(pair.tsTo, expected[i].to) << expected[i].id;
        EXPECT_EQ(pair.tsAdjust, expected[i].adjust) << expected[i].id;
        // The fixture's ids run 1 to 5 in entry order, so this also checks that entries keep their
        // order.
        EXPECT_EQ(pair.rEPGChannelID.ID, i + 1);
    }
    EXPECT_EQ(ErrorType.load(), 0);
}

TEST_F(PairingsFile, ReadsOnlyEntriesOfTheChannelsSection)
{
    // Entries in sections other than Channels are ignored.
    ASSERT_TRUE(LoadPairings(FSteps, Fixture("pairings-other-sections.xml")));
    ASSERT_EQ(ChannelPairs().Count(), 2);
    EXPECT_EQ(ChannelPairs().At(0)->ID, QStringLiteral("a.de"));
    EXPECT_EQ(ChannelPairs().At(1)->ID, QStringLiteral("b&c.de"));
    // Escaped & in the name attributes is decoded on reading.
    EXPECT_EQ(ChannelPairs().At(1)->XMLTVName, QStringLiteral("B & C"));
}

TEST_F(PairingsFile, BrokenFilesRaise)
{
    // An entry without a name raises EConvertError after the entry before it has been added.
    EXPECT_THROW(LoadPairings(FSteps, Fixture("pairings-entry-without-name.xml")), EConvertError);
    EXPECT_EQ(ChannelPairs().Count(), 1);
    ClearChannelPairs();
    FLog.clear();
    // A truncated file raises TavoException before any entry is added and before Success! is
    // logged.
    EXPECT_THROW(LoadPairings(FSteps, Fixture("pairings-truncated.xml")), TavoException);
    EXPECT_EQ(ChannelPairs().Count(), 0);
    EXPECT_FALSE(FLog.contains(QStringLiteral("Success!")));
}

TEST_F(PairingsFile, StopRequestEndsTheLoadAfterAnEntry)
{
    // Loading, Success!, Processing and the first entry's line: then the stop is seen.
    FStopAfter = 4;
    EXPECT_TRUE(LoadPairings(FSteps, Fixture("pairings-bad-time-attributes.xml")));
    // Only the first of the five entries is added, and the stopped load still returns true.
    EXPECT_EQ(ChannelPairs().Count(), 1);
}

TEST_F(PairingsFile, ValidationCompletesNamesAndRemovesPairingsOfMissingChannels)
{
    // gone1 and gone2 have no DVBViewer channel, so their pairs are removed.
    const TEPGChannelID a = MakeID(1, 1, 1, 2), b = MakeID(1, 1, 2, 2), gone1 = MakeID(7, 7, 7, 2),
                        gone2 = MakeID(8, 8, 8, 2);
    AddDVBV(a, QStringLiteral("A"));
    AddDVBV(b, QStringLiteral("B"));
    AddXMLTV(QStringLiteral("x.de"), QStringLiteral("X"));
    // y.de has no display name; validation gives it the XMLTVName stored in its pair.
    AddXMLTV(QStringLiteral("y.de"), QString(), umProgrammeElement);
    // lonely.de has no pair and keeps its empty name.
    AddXMLTV(QStringLiteral("lonely.de"), QString(), umProgrammeElement);
    AddRawPair(a, QStringLiteral("x.de"), 1320, 120, -60);
    AddRawPair(gone1, QStringLiteral("x.de"));
    AddRawPair(b, QStringLiteral("y.de"))->XMLTVName = QStringLiteral("Y from file");
    AddRawPair(gone2, QStringLiteral("y.de"));

    ValidatePairings(FSteps);

    EXPECT_TRUE(PairNamesCompleted);
    EXPECT_EQ(RemovedPairCount, 2);
    ASSERT_EQ(ChannelPairs().Count(), 2);
    EXPECT_EQ(ChannelPairs().At(0)->rEPGChannelID, a);
    EXPECT_EQ(ChannelPairs().At(1)->rEPGChannelID, b);
    EXPECT_EQ(ChannelPairs().At(0)->XMLTVName, QStringLiteral("X"));
    EXPECT_EQ(ChannelPairs().At(0)->DVBViewerName, QStringLiteral("Astra\\TV\\A"));
    EXPECT_EQ(FindXMLTVChannel(QStringLiteral("y.de"))->DisplayName, QStringLiteral("Y from file"));
    EXPECT_EQ(FindXMLTVChannel(QStringLiteral("lonely.de"))->DisplayName, QString());

    // The pairs are visited from last to first (gone2, b, gone1, a), and a's time interval and
    // adjustment lines follow its OK line.
    const QStringList expected{
        QString(),
        QStringLiteral("**Validating DVBViewer ChannelPairing:"),
        QStringLiteral("DVBViewer Channel*[EPGID]<--->XMLTV channel*[XMLTVID]"),
        QString(),
        QStringLiteral("*[") + gone2.StoredText() +
            QStringLiteral("]<--->*[y.de] Not a valid DVBViewer TV/Radio channel, pairing removed"),
        QStringLiteral("Astra\\TV\\B*[") + b.StoredText() + QStringLiteral("]<--->Y from file*[y.de] OK"),
        QStringLiteral("*[") + gone1.StoredText() +
            QStringLiteral("]<--->X*[x.de] Not a valid DVBViewer TV/Radio channel, pairing removed"),
        QStringLiteral("Astra\\TV\\A*[") + a.StoredText() + QStringLiteral("]<--->X*[x.de] OK"),
        QStringLiteral("  --Time interval (min): 1320-120"),
        QStringLiteral("  --Time adjustment: -60"),
    };
    EXPECT_EQ(FLog, expected);
}

TEST_F(PairingsFile, ValidationWithoutDVBViewerChannelsRemovesNothing)
{
    // With an empty DVBViewer list, validation keeps every pair, resets RemovedPairCount from 5 to
    // 0, leaves names uncompleted and ends with a warning line.
    AddXMLTV(QStringLiteral("x.de"), QStringLiteral("X"));
    AddRawPair(MakeID(1, 1, 1, 2), QStringLiteral("x.de"));
    RemovedPairCount = 5;
    ValidatePairings(FSteps);
    EXPECT_EQ(ChannelPairs().Count(), 1);
    EXPECT_EQ(RemovedPairCount, 0);
    EXPECT_FALSE(PairNamesCompleted);
    EXPECT_EQ(FLog.last(), QStringLiteral("No DVBViewer Channels present?!"));
}
