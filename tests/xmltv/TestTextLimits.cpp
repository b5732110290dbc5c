// How much of a guide's character data the engines keep: a run of text up to MaxElementTextBytes, the rest
// read and dropped; white space between elements not at all; and the memory of a reading stays flat however
// long a run is.
#include "xmltv/USAX.h"

#include "GuideWriter.h"
#include "core/URunState.h"
#include "xmltv/UStartTimes.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

namespace {

constexpr qint64 Limit = qint64(MaxElementTextBytes);
constexpr qint64 MiB = 1024 * 1024;

struct TEngineCase
{
    TXMLTVEngine Engine;
    bool ReadAhead = false;
};

std::string EngineLabel(const TEngineCase& c)
{
    const char* names[] = {"IE", "EasyXML", "OXml"};
    return names[int(c.Engine)] + std::string(c.ReadAhead ? "ReadAhead" : "");
}

const TEngineCase AllEngines[] = {{TXMLTVEngine::xeIE},
                                  {TXMLTVEngine::xeEasyXML},
                                  {TXMLTVEngine::xeOXml},
                                  {TXMLTVEngine::xeEasyXML, true},
                                  {TXMLTVEngine::xeOXml, true}};

// A reading's events, one a line: a text as "text:" and its text, or "cut:" when TextCut() said so.
struct TReading
{
    QStringList Events;
    int CutOutsideText = 0; // events other than text during which TextCut() was true
};

TReading Read(const TEngineCase& engine, const QString& file)
{
    auto doc = CreateSaxXMLDocument(engine.Engine, true);
    doc->SetReadAhead(engine.ReadAhead);
    TReading r;
    doc->SetOnParseStartElement([&r](auto*, const QString& name, const TSaxAttributes&) {
        r.CutOutsideText += TAbstractSaxXMLDocument::TextCut();
        r.Events << QStringLiteral("start:") + name;
    });
    doc->SetOnParseEndElement([&r](auto*, const QString& name) {
        r.CutOutsideText += TAbstractSaxXMLDocument::TextCut();
        r.Events << QStringLiteral("end:") + name;
    });
    doc->SetOnParseText([&r](auto*, const QString& text) {
        r.Events << (TAbstractSaxXMLDocument::TextCut() ? QStringLiteral("cut:") : QStringLiteral("text:")) + text;
    });
    doc->SetOnFatalError([&r](int64_t line, int64_t, const QString& message) {
        r.Events << QStringLiteral("fatal:%1:").arg(line) + message;
    });
    doc->SetFileName(file);
    doc->parseXML();
    return r;
}

// The first `limit` bytes of the UTF-8 text, less the beginning of a character they would cut in two.
QString Beginning(const QByteArray& utf8, qint64 limit)
{
    if (utf8.size() <= limit)
        return QString::fromUtf8(utf8);
    qint64 keep = limit;
    while (keep > 0 && (static_cast<unsigned char>(utf8[keep]) & 0xC0) == 0x80)
        --keep;
    return QString::fromUtf8(utf8.left(keep));
}

void WriteFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Whether this process may reset its own peak of resident memory (Linux 4.0 on) and measure it truly: the
// sanitizers keep freed memory in quarantine, so their builds skip the memory tests.
bool PeakMemoryMeasurable()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
#endif
}

// A value in kB of /proc/self/status ("VmRSS", "VmHWM").
qint64 StatusKB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(key).append(':')))
            return line.mid(qsizetype(std::strlen(key)) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// How far the process's resident memory rose above where it stood while read() ran, in MB.
template <class F> double PeakRiseMB(F&& read)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = StatusKB("VmRSS");
    read();
    return double(StatusKB("VmHWM") - before) / 1024.0;
}

class TTextLimitTest : public ::testing::TestWithParam<TEngineCase>
{
protected:
    QString File(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir FDir;
};

INSTANTIATE_TEST_SUITE_P(Engines, TTextLimitTest, ::testing::ValuesIn(AllEngines),
                         [](const auto& info) { return EngineLabel(info.param); });

// The limit falls inside a two-, three- and four-byte character, after one and after an entity reference:
// the text is cut before that character, the elements around it read on, and TextCut() is true for the cut
// text only.
TEST_P(TTextLimitTest, LongTextIsCutBeforeTheCharacterAtTheLimit)
{
    // 25 bytes as written, 21 as read ("&amp;" is one "&").
    const QByteArray unit = "Gr\xc3\xbc\xc3\x9f"
                            "e \xe2\x98\xba \xf0\x9d\x84\x9e &amp; x ";
    const QByteArray unitText = "Gr\xc3\xbc\xc3\x9f"
                                "e \xe2\x98\xba \xf0\x9d\x84\x9e & x ";
    for (const int lead : {1, 10, 11, 12, 15, 0}) {
        SCOPED_TRACE(lead);
        const qint64 copies = 2 * Limit / unitText.size();
        const QByteArray text = QByteArray(lead, 'A') + unitText.repeated(copies);
        const QString expected = Beginning(text, Limit);
        if (lead != 0) {
            ASSERT_LT(expected.toUtf8().size(), Limit); // the limit does fall inside a character
        }
        const QString file = File("long.xml");
        WriteFile(file, "<tv><programme channel=\"a\"><title>" + QByteArray(lead, 'A') + unit.repeated(copies) +
                            "</title><desc>after</desc></programme><programme><title>next</title></programme></tv>");
        const TReading r = Read(GetParam(), file);
        ASSERT_EQ(r.Events.size(), 15) << r.Events.join(u'\n').left(300).toStdString();
        EXPECT_EQ(r.Events.mid(0, 3), QStringList({"start:tv", "start:programme", "start:title"}));
        EXPECT_TRUE(r.Events.at(3) == QStringLiteral("cut:") + expected)
            << r.Events.at(3).size() << " " << expected.size() << " " << r.Events.at(3).right(8).toStdString();
        EXPECT_EQ(r.Events.mid(4),
                  QStringList({"end:title", "start:desc", "text:after", "end:desc", "end:programme", "start:programme",
                               "start:title", "text:next", "end:title", "end:programme", "end:tv"}));
        EXPECT_EQ(r.CutOutsideText, 0);
    }
}

TEST_P(TTextLimitTest, TextOfExactlyTheLimitIsWhole)
{
    for (const qint64 size : {Limit - 1, Limit, Limit + 1}) {
        SCOPED_TRACE(size);
        const QString file = File("limit.xml");
        WriteFile(file, "<tv><desc>" + QByteArray(size, 'a') + "</desc></tv>");
        const TReading r = Read(GetParam(), file);
        ASSERT_EQ(r.Events.size(), 5);
        const QString kind = size > Limit ? QStringLiteral("cut:") : QStringLiteral("text:");
        EXPECT_TRUE(r.Events.at(2) == kind + QString(qMin(size, Limit), u'a'))
            << r.Events.at(2).left(5).toStdString() << r.Events.at(2).size();
    }
}

// A run joined from text and the references of a declared entity is cut at the limit like any other; the
// document-model engine joins entity content to the run as the streaming engines do.
TEST_P(TTextLimitTest, TextOfEntityReferencesIsCutAtTheLimit)
{
    const QString file = File("entities.xml");
    const qint64 copies = 2 * Limit / 8;
    WriteFile(file, "<!DOCTYPE tv [<!ENTITY e \"Eeee\">]><tv><desc>" + QByteArray("ab &e; ").repeated(copies) +
                        "</desc><desc>a &e;</desc></tv>");
    const TReading r = Read(GetParam(), file);
    ASSERT_EQ(r.Events.size(), 8);
    EXPECT_TRUE(r.Events.at(2) ==
                QStringLiteral("cut:") + QString::fromLatin1(QByteArray("ab Eeee ").repeated(copies).left(Limit)))
        << r.Events.at(2).left(20).toStdString() << r.Events.at(2).size();
    EXPECT_EQ(r.Events.at(5), QStringLiteral("text:a Eeee"));
}

// White space longer than the limit: between elements it is never text and nothing is cut; as an element's
// whole content it is cut like any text by the engines that deliver it; before real text, even text the limit
// leaves out, it is the beginning of that text.
TEST_P(TTextLimitTest, WhiteSpacePastTheLimit)
{
    const QByteArray blanks = QByteArray(" \t\r\n").repeated(Limit / 2);
    const QString file = File("blanks.xml");
    WriteFile(file, "<tv>" + blanks + "<p><title>" + blanks + "</title>" + blanks + "<desc>" + blanks + "x</desc>" +
                        blanks + "<credits>" + blanks + "x<actor/></credits></p>" + blanks + "</tv>" + blanks);
    const TReading r = Read(GetParam(), file);
    // "\r\n" reads as "\n".
    const QString readBlanks = QString::fromLatin1(QByteArray(" \t\n").repeated(Limit / 2));
    QStringList expected{"start:tv", "start:p", "start:title"};
    if (GetParam().Engine != TXMLTVEngine::xeOXml)
        expected << QStringLiteral("cut:") + readBlanks.left(Limit);
    expected << "end:title"
             << "start:desc" << QStringLiteral("cut:") + readBlanks.left(Limit) << "end:desc"
             << "start:credits" << QStringLiteral("cut:") + readBlanks.left(Limit) << "start:actor"
             << "end:actor"
             << "end:credits"
             << "end:p"
             << "end:tv";
    ASSERT_EQ(r.Events.size(), expected.size()) << r.Events.join(u'|').left(400).toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(r.Events.at(i) == expected.at(i)) << i << ": " << r.Events.at(i).left(20).toStdString();
}

// A reading without a text handler keeps no text; one with a handler keeps the limit's worth of a run: either
// way the memory of reading a guide with a huge run of blanks between two programmes, or with a huge title,
// rises by a few megabytes at most, where gathering the run would take two to three times its size.
TEST_P(TTextLimitTest, MemoryStaysFlatWithHugeRuns)
{
    if (!PeakMemoryMeasurable())
        GTEST_SKIP() << "the peak memory of this process cannot be measured here";
    const qint64 size = 128 * MiB;
    const QString blanks = File("blanks.xml.gz");
    const QByteArray titleUnit = "Huge title \xe2\x98\xba ";
    const qsizetype titleRead = Beginning(titleUnit.repeated(Limit / titleUnit.size() + 1), Limit).size();
    const QString title = File("title.xml.gz");
    const QByteArray programme = "<programme start=\"20300101000000 +0000\" channel=\"a\"><title>T</title></programme>";
    {
        TGuideWriter w(blanks, true);
        w.Write("<tv>" + programme);
        w.Repeat("  \n\t", size / 4);
        w.Write(programme + "</tv>");
        ASSERT_TRUE(w.Close());
        TGuideWriter t(title, true);
        t.Write("<tv>" + programme + "<programme start=\"20300101010000 +0000\" channel=\"a\"><title>");
        t.Repeat(titleUnit, size / titleUnit.size());
        t.Write("</title></programme>" + programme + "</tv>");
        ASSERT_TRUE(t.Close());
    }
    for (const bool withText : {true, false}) {
        for (const QString& file : {blanks, title}) {
            SCOPED_TRACE(file.toStdString() + (withText ? " with a text handler" : " without"));
            auto doc = CreateSaxXMLDocument(GetParam().Engine, true);
            doc->SetReadAhead(GetParam().ReadAhead);
            int programmes = 0;
            qsizetype longest = 0;
            doc->SetOnParseStartElement(
                [&](auto*, const QString& name, const TSaxAttributes&) { programmes += name == u"programme"; });
            if (withText)
                doc->SetOnParseText([&](auto*, const QString& text) { longest = qMax(longest, text.size()); });
            BindSharedErrorHandler(*doc);
            doc->SetFileName(file);
            const double rise = PeakRiseMB([&] { doc->parseXML(); });
            EXPECT_LT(rise, 40.0);
            EXPECT_GE(rise, 0.0);
            EXPECT_EQ(programmes, file == blanks ? 2 : 3);
            EXPECT_EQ(longest, withText && file == title ? titleRead : withText ? 1 : 0);
        }
    }
}

// The start-time pass reads the same guides with flat memory and finds the programmes around the huge runs.
TEST(StartTimePassLimits, HugeRunsKeepMemoryFlat)
{
    if (!PeakMemoryMeasurable())
        GTEST_SKIP() << "the peak memory of this process cannot be measured here";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("guide.xml.gz"));
    {
        TGuideWriter w(file, true);
        w.Write("<tv><programme start=\"20300101000000 +0000\" channel=\"a\"><title>");
        w.Repeat("Huge title ", 128 * MiB / 11);
        w.Write("</title></programme>");
        w.Repeat(" ", 128 * MiB);
        w.Write("<programme start=\"20300101010000 +0000\" channel=\"a\"><title>T</title></programme></tv>");
        ASSERT_TRUE(w.Close());
    }
    qputenv("TZ", "UTC");
    tzset();
    for (const TXMLTVEngine engine : {TXMLTVEngine::xeIE, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml}) {
        SCOPED_TRACE(int(engine));
        TJobSettings job;
        job.XMLTVEngine = engine;
        TStartTimeCounters counters;
        TStartTimePassHooks hooks;
        hooks.IsPaired = [](const QString&) { return true; };
        hooks.Log = [](const QString&) {};
        std::unique_ptr<TAllStartTimes> all;
        const double rise = PeakRiseMB([&] { all = ReadStartTimes(job, file, counters, hooks); });
        EXPECT_LT(rise, 40.0);
        ASSERT_NE(all->Find(QStringLiteral("a")), nullptr);
        EXPECT_EQ(all->Find(QStringLiteral("a"))->StartTimes(), QStringList({"20300101000000", "20300101010000"}));
    }
    qunsetenv("TZ");
    tzset();
}

} // namespace
