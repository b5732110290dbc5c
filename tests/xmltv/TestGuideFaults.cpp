// Damaged guides read with a fault handler bound: the programme (or channel) that breaks the XML rules is left
// out, every other one is delivered, and each fault is raised once in its place with its line and reason. A file
// cut short delivers what came before the cut and then fails.
#include "xmltv/USAX.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// An engine as the tests read with it.
struct TFaultEngine
{
    TXMLTVEngine Engine;
    bool Strict;
    bool ReadAhead;
    const char* Label;
};

const TFaultEngine FaultEngines[] = {
    {TXMLTVEngine::xeIE, true, false, "IE"},
    {TXMLTVEngine::xeEasyXML, true, false, "EasyXML"},
    {TXMLTVEngine::xeEasyXML, true, true, "EasyXMLReadAhead"},
    {TXMLTVEngine::xeOXml, true, false, "OXmlStrict"},
    {TXMLTVEngine::xeOXml, true, true, "OXmlStrictReadAhead"},
    {TXMLTVEngine::xeOXml, false, false, "OXmlLenient"},
    {TXMLTVEngine::xeOXml, false, true, "OXmlLenientReadAhead"},
};

// What a reading delivered: the titles of the programmes that ended, the channels that ended, the faults (as
// "kind line element open"), and how it ended.
struct TFaultReading
{
    QStringList Titles;
    QStringList Channels;
    QStringList Faults;
    QStringList Reasons;
    QStringList Events; // all of it, for messages
    bool Ended = false;
    bool Failed = false;
    bool Balanced = true;
};

QString KindText(TGuideFaultKind kind)
{
    switch (kind) {
    case TGuideFaultKind::gfSkipped:
        return QStringLiteral("skipped");
    case TGuideFaultKind::gfRepaired:
        return QStringLiteral("repaired");
    case TGuideFaultKind::gfTruncated:
        break;
    }
    return QStringLiteral("truncated");
}

TFaultReading ReadWithFaults(const TFaultEngine& engine, const QString& file)
{
    auto doc = CreateSaxXMLDocument(engine.Engine, engine.Strict);
    doc->SetReadAhead(engine.ReadAhead);
    TFaultReading r;
    int depth = 0;
    QString title;
    QString channel;
    QString text;
    doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes& a) {
        ++depth;
        r.Events << QStringLiteral("start:") + name;
        text.clear();
        if (depth == 2 && name == u"programme")
            title = QStringLiteral("(none)");
        if (depth == 2 && name == u"channel")
            channel = a.Value(u"id");
    });
    doc->SetOnParseText([&](auto*, const QString& s) {
        text = s;
        r.Events << QStringLiteral("text:") + s;
    });
    doc->SetOnParseEndElement([&](auto*, const QString& name) {
        r.Events << QStringLiteral("end:") + name;
        if (depth == 3 && name == u"title")
            title = text;
        if (depth == 2 && name == u"programme")
            r.Titles << title;
        if (depth == 2 && name == u"channel")
            r.Channels << channel;
        if (--depth < 0)
            r.Balanced = false;
    });
    doc->SetOnParseFault([&](auto*, const TGuideFault& f) {
        const QString line = QStringLiteral("%1 %2 %3 %4")
                                 .arg(KindText(f.Kind))
                                 .arg(f.Line)
                                 .arg(f.Element.isEmpty() ? QStringLiteral("-") : f.Element)
                                 .arg(f.Open ? QStringLiteral("open") : QStringLiteral("closed"));
        r.Faults << line;
        r.Reasons << f.Reason;
        r.Events << QStringLiteral("fault:") + line + u':' + f.Reason;
        // The open elements of a damaged one get no end events: the reading is back at the root's level. A repaired
        // one goes on.
        if (f.Kind != TGuideFaultKind::gfRepaired)
            depth = 1;
    });
    doc->SetOnParseEndDocument([&](auto*) { r.Ended = true; });
    const auto fail = [&](int64_t line, int64_t, const QString& message) {
        r.Failed = true;
        r.Events << QStringLiteral("fatal:%1:").arg(line) + message;
    };
    doc->SetOnFatalError(fail);
    doc->SetOnError(fail);
    doc->SetFileName(file);
    try {
        doc->parseXML();
    } catch (const TavoException& e) {
        r.Failed = true;
        r.Events << QStringLiteral("raised:") + e.Message();
    }
    return r;
}

// A guide of one channel and five programmes, one element a line: the channel on line 3, programme n on line
// 3 + n. Each line may be replaced.
QByteArray Guide(const QList<std::pair<int, QByteArray>>& replaced = {}, bool end = true)
{
    QList<QByteArray> lines{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<tv generator-info-name=\"faults\">",
                            "  <channel id=\"a.tv\"><display-name>A</display-name></channel>"};
    const char* titles[] = {"One", "Two", "Three", "Four", "Five"};
    for (int n = 0; n < 5; ++n)
        lines << "  <programme start=\"2030060" + QByteArray::number(n + 1) +
                     "000000 +0000\" channel=\"a.tv\"><title>" + titles[n] + "</title></programme>";
    for (const auto& [line, text] : replaced)
        lines[line - 1] = text;
    QByteArray guide = lines.join('\n') + '\n';
    if (end)
        guide += "</tv>\n";
    return guide;
}

QByteArray Damaged(int n, const QByteArray& title)
{
    return "  <programme start=\"2030060" + QByteArray::number(n) + "000000 +0000\" channel=\"a.tv\"><title>" + title +
           "</title></programme>";
}

struct TOutcome
{
    QStringList Titles;
    QStringList Faults;
    bool Truncated = false;
    QStringList Channels{QStringLiteral("a.tv")};
};

struct TFaultCase
{
    const char* Name;
    QByteArray Bytes;
    TOutcome Strict;
    std::optional<TOutcome> Lenient; // where the lenient reading differs
};

const QStringList AllFive{"One", "Two", "Three", "Four", "Five"};
const QStringList WithoutThree{"One", "Two", "Four", "Five"};

std::vector<TFaultCase> FaultCases()
{
    return {
        {"unescaped ampersand",
         Guide({{6, Damaged(3, "Tom & Jerry")}}),
         {WithoutThree, {"skipped 6 programme open"}},
         TOutcome{{"One", "Two", "Tom  Jerry", "Four", "Five"}, {"repaired 6 programme open"}}},
        {"unescaped less-than sign",
         Guide({{6, Damaged(3, "A < B")}}),
         {WithoutThree, {"skipped 6 programme open"}},
         TOutcome{{"One", "Two", "A  B", "Four", "Five"}, {"repaired 6 programme open"}}},
        {"control character",
         Guide({{6, Damaged(3, "Th\x1aree")}}),
         {WithoutThree, {"skipped 6 programme open"}},
         TOutcome{{"One", "Two", "Three", "Four", "Five"}, {"repaired 6 programme open"}}},
        {"misspelt end tag",
         Guide({{6, "  <programme start=\"20300603000000 +0000\" channel=\"a.tv\"><title>Three</titel></programme>"}}),
         {WithoutThree, {"skipped 6 programme open"}},
         TOutcome{AllFive, {"repaired 6 programme open"}}},
        // The end tag of an element further out: the lenient reading cannot repair it either.
        {"missing end tag",
         Guide({{6, "  <programme start=\"20300603000000 +0000\" channel=\"a.tv\"><title>Three</programme>"}}),
         {WithoutThree, {"skipped 6 programme open"}},
         {}},
        {"unquoted attribute of the programme",
         Guide({{6, "  <programme start=20300603000000 channel=\"a.tv\"><title>Three</title></programme>"}}),
         {WithoutThree, {"skipped 6 programme closed"}},
         {}},
        {"unquoted attribute of a child",
         Guide({{6, "  <programme start=\"20300603000000 +0000\" channel=\"a.tv\"><title lang=en>Three</title>"
                    "</programme>"}}),
         {WithoutThree, {"skipped 6 programme open"}},
         {}},
        {"broken channel",
         Guide({{3, "  <channel id=\"a.tv\"><display-name>A & B</display-name></channel>"}}),
         {AllFive, {"skipped 3 channel open"}, false, {}},
         TOutcome{AllFive, {"repaired 3 channel open"}}},
        {"stray end tag between programmes",
         Guide({{5, "  <programme start=\"20300602000000 +0000\" channel=\"a.tv\"><title>Two</title></programme>"
                    "</foo>"}}),
         {AllFive, {"skipped 5 - closed"}},
         {}},
        // One stretch of damage: one fault, where it begins.
        {"two faults in one title",
         Guide({{6, Damaged(3, "A & B < C")}}),
         {WithoutThree, {"skipped 6 programme open"}},
         TOutcome{{"One", "Two", "A  B  C", "Four", "Five"}, {"repaired 6 programme open"}}},
        {"two faults in a row",
         Guide({{6, Damaged(3, "Tom & Jerry")}, {7, Damaged(4, "A < B")}}),
         {{"One", "Two", "Five"}, {"skipped 6 programme open", "skipped 7 programme open"}},
         TOutcome{{"One", "Two", "Tom  Jerry", "A  B", "Five"},
                  {"repaired 6 programme open", "repaired 7 programme open"}}},
        {"faults in the first and the last programme",
         Guide({{4, Damaged(1, "One\x1a")},
                {8, "  <programme start=\"20300605000000 +0000\" channel=\"a.tv\">"
                    "<title lang=en>Five</title></programme>"}}),
         {{"Two", "Three", "Four"}, {"skipped 4 programme open", "skipped 8 programme open"}},
         TOutcome{{"One", "Two", "Three", "Four"}, {"repaired 4 programme open", "skipped 8 programme open"}}},
        // The next programme is far beyond what the parser held at the fault: it is looked for in the file.
        {"damage far from the next programme",
         Guide({{6, Damaged(3, "A & " + QByteArray(300 * 1024, 'x'))}}),
         {WithoutThree, {"skipped 6 programme open"}},
         TOutcome{{"One", "Two", "A  " + QString(300 * 1024, u'x'), "Four", "Five"}, {"repaired 6 programme open"}}},
        {"file cut in the middle of a programme",
         Guide().left(Guide().indexOf("<title>Four") + 9),
         {{"One", "Two", "Three"}, {"truncated 7 programme open"}, true},
         {}},
        {"file cut after a programme", Guide({}, false), {AllFive, {"truncated 9 - closed"}, true}, {}},
    };
}

bool WriteBytes(const QString& file, const QByteArray& bytes)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

class GuideFaults : public ::testing::TestWithParam<TFaultEngine>
{
};

INSTANTIATE_TEST_SUITE_P(Engines, GuideFaults, ::testing::ValuesIn(FaultEngines),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST_P(GuideFaults, DamagedElementIsLeftOutAndTheReadingGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TFaultEngine engine = GetParam();
    for (const TFaultCase& c : FaultCases()) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QStringLiteral("guide.xml"));
        ASSERT_TRUE(WriteBytes(file, c.Bytes));
        const TOutcome& expected = !engine.Strict && c.Lenient ? *c.Lenient : c.Strict;
        const TFaultReading r = ReadWithFaults(engine, file);
        const std::string events = r.Events.join(u'\n').toStdString();
        EXPECT_EQ(r.Titles, expected.Titles) << events;
        EXPECT_EQ(r.Faults, expected.Faults) << events;
        EXPECT_EQ(r.Channels, expected.Channels) << events;
        // The parser's reason comes along.
        for (const QString& reason : r.Reasons)
            EXPECT_FALSE(reason.isEmpty()) << events;
        EXPECT_TRUE(r.Balanced) << events;
        // A file cut short fails after its fault; any other damage costs the reading nothing.
        EXPECT_EQ(r.Failed, expected.Truncated) << events;
        EXPECT_EQ(r.Ended, !expected.Truncated) << events;
        if (expected.Truncated) {
            EXPECT_TRUE(r.Events.last().startsWith(u"fatal:") || r.Events.last().startsWith(u"raised:")) << events;
        }
    }
}

// After a reading was taken up again, the lines of the faults, and those the parser's messages name, are the
// file's.
TEST_P(GuideFaults, LinesAfterTheReadingWasTakenUpAreTheFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("guide.xml"));
    ASSERT_TRUE(WriteBytes(file, Guide({{6, Damaged(3, "Tom & Jerry")},
                                        {7, "  <programme start=\"20300604000000 +0000\" channel=\"a.tv\">\n"
                                            "<title>Four</titel></programme>"}})));
    const TFaultReading r = ReadWithFaults(GetParam(), file);
    const std::string events = r.Events.join(u'\n').toStdString();
    ASSERT_EQ(r.Faults.size(), 2) << events;
    EXPECT_TRUE(r.Faults.at(1).startsWith(GetParam().Strict ? u"skipped 8 programme" : u"repaired 8 programme"))
        << events;
    EXPECT_EQ(r.Reasons.at(1), QStringLiteral("Opening and ending tag mismatch: title line 8 and titel")) << events;
}

// A guide in another encoding than UTF-8 reads on after damage in its own encoding, also where the parser had not
// yet taken the bytes after the fault from the file.
TEST_P(GuideFaults, GuideInLatin1ReadsOnInItsEncoding)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("latin1.xml"));
    QByteArray guide = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n"
                       "  <programme channel=\"a.tv\"><title>K\xe4se</title></programme>\n"
                       "  <programme channel=\"a.tv\"><title>Tom & Jerry</title></programme>\n";
    QStringList after;
    for (int i = 0; i < 3000; ++i) {
        guide += "  <programme channel=\"a.tv\"><title>Gr\xfc\xdf"
                 "e " +
                 QByteArray::number(i) + "</title></programme>\n";
        after << u"Gr\u00fc\u00dfe "_s + QString::number(i);
    }
    ASSERT_TRUE(WriteBytes(file, guide + "</tv>\n"));
    const TFaultReading r = ReadWithFaults(GetParam(), file);
    const std::string events = r.Events.mid(0, 40).join(u'\n').toStdString();
    if (GetParam().Strict) {
        EXPECT_TRUE(r.Titles == QStringList{u"K\u00e4se"_s} + after) << events;
        EXPECT_EQ(r.Faults, QStringList{QStringLiteral("skipped 4 programme open")}) << events;
    } else {
        EXPECT_TRUE(r.Titles == QStringList({u"K\u00e4se"_s, u"Tom  Jerry"_s}) + after) << events;
        EXPECT_EQ(r.Faults, QStringList{QStringLiteral("repaired 4 programme open")}) << events;
    }
    EXPECT_TRUE(r.Ended) << events;
    EXPECT_FALSE(r.Failed) << events;
}

} // namespace
