// Every real-world guide imports without error with each reading engine, and the three engines deliver the
// same documents, but for what the engines are meant to read differently: the HTML named references, which
// only the EasyXML engine decodes. The guides are years old, so the import's clock is set before them.
#include "../CompressedCopies.h"
#include "../RealGuides.h"
#include "ImportThreadHarness.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace {

const QString RealFolder = RealGuideFolder();

QStringList GuideFiles()
{
    QStringList files;
    for (const QString& folder : QStringList{RealFolder, RealFolder + QStringLiteral("xmltv-project-tests/")}) {
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
            files.append(folder + name);
    }
    return files;
}

// The channel ids a guide uses, in the order of first use, and its number of programmes: read with a
// document parser, independent of the reading engines.
struct TGuideFacts
{
    QStringList ChannelIDs;
    int Programmes = 0;
};

TGuideFacts FactsOf(const QString& file)
{
    TGuideFacts facts;
    xmlDoc* doc =
        xmlReadFile(file.toLocal8Bit().constData(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    EXPECT_NE(doc, nullptr) << file.toStdString();
    if (!doc)
        return facts;
    for (xmlNode* node = xmlDocGetRootElement(doc)->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        const bool programme = xmlStrcmp(node->name, BAD_CAST "programme") == 0;
        if (!programme && xmlStrcmp(node->name, BAD_CAST "channel") != 0)
            continue;
        facts.Programmes += programme ? 1 : 0;
        xmlChar* id = xmlGetProp(node, BAD_CAST(programme ? "channel" : "id"));
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(id));
        xmlFree(id);
        if (!text.isEmpty() && !facts.ChannelIDs.contains(text))
            facts.ChannelIDs.append(text);
    }
    xmlFreeDoc(doc);
    return facts;
}

// Delivered programmes of one channel that run past the start of the channel's next, as "channel start"; both
// with a duration.
QStringList OverlapsDelivered(const QStringList& programmes)
{
    static const QRegularExpression times(QStringLiteral("start=\"([^\"]*)\" stop=\"([^\"]*)\" channel=\"([^\"]*)\""));
    QMap<QString, QList<std::pair<TDateTime, TDateTime>>> byChannel;
    for (const QString& programme : programmes) {
        const QRegularExpressionMatch m = times.match(programme);
        QString start = m.captured(1);
        QString stop = m.captured(2);
        TDateTime from = 0;
        TDateTime to = 0;
        EXPECT_TRUE(ParseXMLTVTime(start, from, false) && ParseXMLTVTime(stop, to, false)) << programme.toStdString();
        // One without duration is a marker that takes no time.
        if (to > from)
            byChannel[m.captured(3)].append({from, to});
    }
    QStringList overlaps;
    for (auto it = byChannel.begin(); it != byChannel.end(); ++it) {
        std::stable_sort(it->begin(), it->end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (qsizetype i = 1; i < it->size(); ++i) {
            const auto& before = it->at(i - 1);
            const TDateTime next = it->at(i).first;
            if (next > before.first && before.second > next)
                overlaps.append(it.key() + u' ' + QString::number(before.first, 'f', 6));
        }
    }
    return overlaps;
}

class RealGuides : public ImportThreadTest
{
};

TEST_F(RealGuides, EachEngineImportsEveryGuideAndAllDeliverTheSameDocuments)
{
    TAVO_REQUIRE_REAL_GUIDES();
    // Before the oldest guide: no programme has ended.
    SetNow("1990-01-01T00:00");
    const QStringList files = GuideFiles();
    ASSERT_GE(files.size(), 25) << RealFolder.toStdString();
    // Guides without stop times are imported with stops derived from the next start.
    job.CalculateMissingStopTimes = true;

    const QSet<QString> fullGuides{QStringLiteral("fr-kazer-2014.xml"), QStringLiteral("uk-rt-xmltvgui-2015.xml"),
                                   QStringLiteral("us-mc2xml-2015.xml"), QStringLiteral("us-sd-epg123-2019.xml")};
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        SCOPED_TRACE(name.toStdString());
        const TGuideFacts facts = FactsOf(file);
        QList<std::tuple<QString, qint64, QString>> pairs;
        for (qsizetype i = 0; i < facts.ChannelIDs.size(); ++i)
            pairs.append({facts.ChannelIDs.at(i).toHtmlEscaped(), 1000 + i, QString()});
        WritePairings(pairs);

        QStringList reference;
        for (TXMLTVEngine engine : {TXMLTVEngine::xeOXml, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeIE}) {
            SCOPED_TRACE(int(engine));
            job.XMLTVEngine = engine;
            RunAfresh(file);
            // A guide that delivers nothing fails its job, and only such a guide.
            ASSERT_EQ(ErrorType.load(), server->Documents.isEmpty() ? 41 : 0) << Log().toStdString();
            EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Missing XMLTV IDs: 0")));
            const QStringList programmes = AllProgrammes();
            EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Paired <programme> items found: %1").arg(PairedCount)));
            // Every programme found is delivered but for duplicates and those that overlap another channel's
            // (some of the XMLTV project's test guides hold such on purpose); the full real guides hold none.
            const qsizetype leftOut =
                LoggedCount(QStringLiteral("Programmes left out as duplicates: ")) +
                LoggedCount(QStringLiteral("Programmes left out as overlapping an earlier guide: "));
            EXPECT_EQ(programmes.size(), qsizetype(PairedCount) - leftOut);
            // A guide's programme that runs into the next one of its channel ends at that start.
            EXPECT_EQ(OverlapsDelivered(programmes).join(QStringLiteral(", ")).toStdString(), "");
            if (fullGuides.contains(name)) {
                EXPECT_EQ(leftOut, 0);
                EXPECT_EQ(programmes.size(), facts.Programmes);
            }
            if (engine == TXMLTVEngine::xeOXml) {
                reference = server->Documents;
                continue;
            }
            ASSERT_EQ(server->Documents.size(), reference.size());
            for (qsizetype d = 0; d < reference.size(); ++d) {
                // fr-kazer's "&nbsp;" is undeclared: engines 0 and 2 keep the reference as text, engine 1 decodes it.
                QString expectedDocument = reference.at(d);
                if (engine == TXMLTVEngine::xeEasyXML)
                    expectedDocument.replace(QStringLiteral("&amp;nbsp;"), QString(QChar(0xA0)));
                const QStringList expected = ProgrammeElements(expectedDocument);
                const QStringList got = ProgrammeElements(server->Documents.at(d));
                ASSERT_EQ(got.size(), expected.size());
                int reported = 0;
                for (qsizetype p = 0; p < got.size() && reported < 3; ++p) {
                    if (got.at(p) != expected.at(p)) {
                        ADD_FAILURE() << "programme " << p << " of chunk " << d
                                      << "\n engine 2: " << expected.at(p).toStdString()
                                      << "\n this one: " << got.at(p).toStdString();
                        ++reported;
                    }
                }
                EXPECT_EQ(server->Documents.at(d), expectedDocument);
            }
        }
    }
}

// A guide compressed with gzip or xz (in two members or streams, as "cat" joins them) imports into exactly
// the documents of the plain file, with every engine; the compressed copies are named like plain guides.
TEST_F(RealGuides, GzipAndXzCopiesDeliverTheDocumentsOfThePlainGuide)
{
    TAVO_REQUIRE_REAL_GUIDES();
    SetNow("1990-01-01T00:00");
    job.CalculateMissingStopTimes = true;
    for (const char* name :
         {"fr-kazer-2014.xml", "uk-rt-xmltvgui-2015.xml", "us-mc2xml-2015.xml", "us-sd-epg123-2019.xml"}) {
        SCOPED_TRACE(name);
        const QString plain = RealFolder + QString::fromLatin1(name);
        QFile in(plain);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        const QString gz = DataFolder() + QStringLiteral("gzip-copy.xml");
        const QString xz = DataFolder() + QStringLiteral("xz-copy.xml");
        ASSERT_TRUE(WriteGzipOfTwoMembers(gz, bytes, bytes.size() / 2));
        ASSERT_TRUE(WriteXzOfTwoStreams(xz, bytes, bytes.size() / 3));
        const TGuideFacts facts = FactsOf(plain);
        QList<std::tuple<QString, qint64, QString>> pairs;
        for (qsizetype i = 0; i < facts.ChannelIDs.size(); ++i)
            pairs.append({facts.ChannelIDs.at(i).toHtmlEscaped(), 1000 + i, QString()});
        WritePairings(pairs);
        for (TXMLTVEngine engine : {TXMLTVEngine::xeOXml, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeIE}) {
            job.XMLTVEngine = engine;
            QStringList reference;
            for (const QString& file : {plain, gz, xz}) {
                SCOPED_TRACE(QStringLiteral("engine %1, %2").arg(int(engine)).arg(file).toStdString());
                RunAfresh(file);
                ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();
                EXPECT_EQ(AllProgrammes().size(), facts.Programmes);
                if (file == plain)
                    reference = server->Documents;
                else
                    EXPECT_TRUE(server->Documents == reference);
            }
        }
    }
}

// The real guide of 4,767 programmes damaged once in programme 2,400, in each of the ways guides break the XML
// rules, with each engine: every other programme is delivered as from the whole guide. Cut short in that
// programme, it delivers the 2,399 before it and fails.
TEST_F(RealGuides, GuideDamagedOnceDeliversEveryOtherProgramme)
{
    TAVO_REQUIRE_REAL_GUIDES();
    SetNow("1990-01-01T00:00");
    job.CalculateMissingStopTimes = true;
    const QString plain = RealFolder + QStringLiteral("fr-kazer-2014.xml");
    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const TGuideFacts facts = FactsOf(plain);
    ASSERT_EQ(facts.Programmes, 4767);
    QList<std::tuple<QString, qint64, QString>> pairs;
    for (qsizetype i = 0; i < facts.ChannelIDs.size(); ++i)
        pairs.append({facts.ChannelIDs.at(i).toHtmlEscaped(), 1000 + i, QString()});
    WritePairings(pairs);

    // Programme 2,400 and the places in it that are damaged.
    qsizetype programme = -1;
    for (int n = 0; n < 2400; ++n)
        programme = bytes.indexOf("<programme ", programme + 1);
    const qsizetype titleText = bytes.indexOf('>', bytes.indexOf("<title", programme)) + 1;
    const qsizetype titleEnd = bytes.indexOf("</title>", titleText);
    const qsizetype start = bytes.indexOf("start=\"", programme);
    const qsizetype startEnd = bytes.indexOf('"', start + 7);
    const auto inserted = [&](qsizetype at, const QByteArray& text) -> QByteArray {
        return bytes.left(at) + text + bytes.mid(at);
    };
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } damaged[] = {
        {"unescaped ampersand", inserted(titleText, "Tom & ")},
        {"unescaped less-than sign", inserted(titleText, "a < b ")},
        {"control character", inserted(titleText, "\x1a")},
        {"misspelt end tag", bytes.left(titleEnd) + "</titel>" + bytes.mid(titleEnd + 8)},
        {"unquoted attribute",
         bytes.left(start) + "start=" + bytes.mid(start + 7, startEnd - start - 7) + bytes.mid(startEnd + 1)},
    };
    const QString file = DataFolder() + QStringLiteral("damaged.xml");
    for (TXMLTVEngine engine : {TXMLTVEngine::xeOXml, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeIE}) {
        job.XMLTVEngine = engine;
        RunAfresh(plain);
        ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();
        const QStringList whole = AllProgrammes();
        ASSERT_EQ(whole.size(), 4767);
        for (const auto& d : damaged) {
            SCOPED_TRACE(QStringLiteral("engine %1, %2").arg(int(engine)).arg(QLatin1String(d.Name)).toStdString());
            ASSERT_TRUE(WriteBytes(file, d.Bytes));
            RunAfresh(file);
            EXPECT_EQ(ErrorType.load(), 0) << Log().toStdString();
            QStringList expected = whole;
            expected.removeAt(2399);
            const QStringList got = AllProgrammes();
            EXPECT_EQ(got.size(), 4766);
            EXPECT_TRUE(got == expected);
            EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Damaged programmes left out: 1")))
                << Log().toStdString();
        }
        SCOPED_TRACE(QStringLiteral("engine %1, cut short").arg(int(engine)).toStdString());
        ASSERT_TRUE(WriteBytes(file, bytes.left(titleText + 3)));
        RunAfresh(file);
        EXPECT_EQ(ErrorType.load(), XMLErrorType);
        EXPECT_TRUE(AllProgrammes() == whole.mid(0, 2399));
        EXPECT_TRUE(Log().contains(QStringLiteral("truncated after programme 2399"))) << Log().toStdString();
    }
}

class CompressedGuides : public ImportThreadTest
{
};

// A truncated xz guide fails its import with the file error line, as a truncated gzip guide does.
TEST_F(CompressedGuides, TruncatedXzAndGzipGuidesFailWithTheFileErrorLine)
{
    QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"one\"/>\n";
    for (int i = 0; i < 3000; ++i)
        guide += "<programme start=\"20300601" + QByteArray::number(130000 + i % 9000) +
                 " +0000\" channel=\"one\"><title>Title " + QByteArray::number(i * 7919) + "</title></programme>\n";
    guide += "</tv>\n";
    WritePairings({{QStringLiteral("one"), 1000, QString()}});
    const QString gz = DataFolder() + QStringLiteral("cut.xml.gz");
    ASSERT_TRUE(WriteGzipOfTwoMembers(gz, guide, guide.size()));
    const QByteArray xz = XzOfTwoStreams(guide, guide.size() / 2);
    const struct
    {
        QString File;
        const char* Reason;
    } cases[] = {
        {gz, "the gzip data is truncated"},
        {DataFolder() + QStringLiteral("cut.xml.xz"), "the xz data is truncated"},
    };
    QFile zipped(gz);
    ASSERT_TRUE(zipped.resize(zipped.size() / 2));
    ASSERT_TRUE(WriteBytes(cases[1].File, xz.left(xz.size() * 3 / 4)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        recorder.Lines.clear();
        ErrorType = 0;
        ClearChannelPairs();
        jobs.clear();
        Run({c.File});
        EXPECT_EQ(ErrorType.load(), 5);
        const QString line = QStringLiteral("EXCEPTION MESSAGE---EFileError:Error reading file \"%1\": %2")
                                 .arg(c.File, QString::fromLatin1(c.Reason));
        EXPECT_TRUE(recorder.Lines.contains(line)) << Log().toStdString();
    }
}

} // namespace
