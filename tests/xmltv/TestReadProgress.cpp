// How much of a file a reading has taken, for the progress bar: the bytes of the file as stored (compressed for a
// gzip file), moving forward only while the events are raised and the whole file at the end, with every engine
// and with and without the parser reading ahead.
#include "GuideWriter.h"
#include "xmltv/USAX.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray GuideBody()
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < 20000; ++i)
        body += "<programme start=\"20300601" + QByteArray::number(100000 + i % 1000) + " +0000\" channel=\"c" +
                QByteArray::number(i % 97) + "\"><title>Programme " + QByteArray::number(i * 7919) +
                "</title><desc>Some words that vary " + QByteArray::number(i * 104729) + "</desc></programme>\n";
    return body + "</tv>\n";
}

TEST(ReadProgress, FileBytesReadMovesForwardAndEndsAtTheFileSize)
{
    QTemporaryDir dir;
    const QByteArray body = GuideBody();
    for (const bool gzip : {false, true}) {
        const QString file = dir.filePath(gzip ? QStringLiteral("guide.xml.gz") : QStringLiteral("guide.xml"));
        {
            TGuideWriter writer(file, gzip);
            writer.Write(body);
            ASSERT_TRUE(writer.Close());
        }
        const int64_t size = QFileInfo(file).size();
        if (gzip) {
            ASSERT_LT(size, body.size() / 2); // the compressed bytes are counted, not the inflated ones
        }
        for (const TXMLTVEngine engine : {TXMLTVEngine::xeIE, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml}) {
            for (const bool readAhead : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << "gzip " << gzip << ", engine " << int(engine) << ", ahead " << readAhead);
                std::unique_ptr<TAbstractSaxXMLDocument> reader = CreateSaxXMLDocument(engine);
                reader->SetReadAhead(readAhead);
                std::vector<int64_t> seen;
                reader->SetOnParseStartElement([&](TAbstractSaxXMLDocument* sender, const QString&,
                                                   const TSaxAttributes&) { seen.push_back(sender->FileBytesRead()); });
                reader->SetFileName(file);
                reader->parseXML();
                ASSERT_EQ(seen.size(), 20000u * 3 + 1);
                for (size_t i = 1; i < seen.size(); ++i)
                    ASSERT_GE(seen[i], seen[i - 1]) << i;
                EXPECT_GT(seen.front(), 0);
                EXPECT_LE(seen.back(), size);
                EXPECT_EQ(reader->FileBytesRead(), size);
                // Beyond the document-model engine, which loads the file before it raises the first event, the
                // share read grows while the events are raised.
                if (engine != TXMLTVEngine::xeIE && !gzip) {
                    EXPECT_LT(seen.front(), size);
                }
            }
        }
    }
}

} // namespace
