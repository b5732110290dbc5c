// Every real-world guide imports without error with each reading engine, and the three engines deliver the
// same documents, but for what the engines are meant to read differently: the HTML named references, which
// only the EasyXML engine decodes. The guides are years old, so the import's clock is set before them.
#include "../RealGuides.h"
#include "ImportThreadHarness.h"

#include <QDir>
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
            jobs.clear();
            recorder.Lines.clear();
            server = std::make_shared<TMemoryServer>();
            ErrorType = 0;
            ClearChannelPairs();
            Run({file});
            ASSERT_EQ(ErrorType.load(), 0) << Log().toStdString();
            EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Missing XMLTV IDs: 0")));
            const QStringList programmes = AllProgrammes();
            EXPECT_TRUE(recorder.Lines.contains(QStringLiteral("Paired <programme> items found: %1").arg(PairedCount)));
            EXPECT_EQ(programmes.size(), qsizetype(PairedCount));
            if (fullGuides.contains(name)) {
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

} // namespace
