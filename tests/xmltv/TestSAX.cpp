/*
 * Runs the three XML engines, and the two streaming ones with read ahead, over fixture files and
 * over files written into temporary folders, and checks the events each engine raises. Most tests
 * take the same path through Read: the local factory overload applies the read-ahead flag, a
 * TSaxRecorder binds its handlers, the file name is set, and parseXML runs to the end or throws.
 * The CutShortGuides table drives two tests; ExpectedStop picks the stop line for an engine and
 * mode, and ParseReport turns recorded errors and exception texts into line, column and reason. A
 * few tests change the global ErrorType and the log, and set both back before they return.
 */
#include "../CompressedCopies.h"
#include "../RealGuides.h"
#include "xmltv/USAX.h"

#include "TestSAXRecorder.h"
#include "core/ULog.h"
#include "core/URunState.h"
#include "xmltv/UHtmlEntities.h"
#include "xmltv/UXMLInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

// TAVO_TEST_DATA is a string literal macro joined to "/xmltv/" at compile time; the name is taken
// as Latin-1, so fixture names stay ASCII.
QString Fixture(const char* name)
{
    return QStringLiteral(TAVO_TEST_DATA "/xmltv/") + QString::fromLatin1(name);
}

// xeOXml leaves the switch and reaches the final return, so any value outside the two named cases
// is also labelled OXml.
QString EngineLabel(TXMLTVEngine engine)
{
    switch (engine) {
    case TXMLTVEngine::xeIE:
        return QStringLiteral("IE");
    case TXMLTVEngine::xeEasyXML:
        return QStringLiteral("EasyXML");
    case TXMLTVEngine::xeOXml:
        break;
    }
    return QStringLiteral("OXml");
}

// An engine, and for the streaming ones whether it parses ahead on a second thread.
struct TEngineCase
{
    // The constructor is not explicit, so a bare TXMLTVEngine can be passed wherever a case is
    // expected; for example Read(TXMLTVEngine::xeEasyXML, file) reads without read ahead.
    TEngineCase(TXMLTVEngine engine, bool readAhead = false) : Engine(engine), ReadAhead(readAhead) {}
    // This conversion lets GetParam() be compared directly with an engine value and lets a case be
    // passed to ExpectedStop, which takes a TXMLTVEngine.
    operator TXMLTVEngine() const { return Engine; }
    TXMLTVEngine Engine;
    // Handed to SetReadAhead before the file is parsed; the instantiation below sets it only for
    // the two streaming engines.
    bool ReadAhead;
};

using ::CreateSaxXMLDocument;
// The using-declaration keeps the factory that takes a bare engine visible next to this overload.
// A TXMLTVEngine argument is an exact match for that factory and goes straight to it; only a
// TEngineCase comes here.
std::unique_ptr<TAbstractSaxXMLDocument> CreateSaxXMLDocument(const TEngineCase& c, bool strict = true)
{
    auto doc = ::CreateSaxXMLDocument(c.Engine, strict);
    // Read ahead is set on the new document before any file name or parse, which is the order
    // every test below keeps.
    doc->SetReadAhead(c.ReadAhead);
    return doc;
}

// Runs one full reading and returns the recorder with its events. An exception from parseXML
// propagates and nothing is returned, so tests that expect failure catch around the call.
TSaxRecorder Read(const TEngineCase& engine, const QString& file, bool strict = true)
{
    auto doc = CreateSaxXMLDocument(engine, strict);
    TSaxRecorder recorder;
    recorder.Bind(*doc);
    doc->SetFileName(file);
    doc->parseXML();
    return recorder;
}

// Reads the whole source into memory and writes it with a single gzwrite. The ASSERT macros return
// early from this void function, so a caller sees the failure only as a failed test.
void WriteGzip(const QString& source, const QString& target, bool truncate = false)
{
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray data = in.readAll();
    gzFile out = gzopen(target.toLocal8Bit().constData(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, data.constData(), unsigned(data.size()));
    gzclose(out);
    if (truncate) {
        QFile f(target);
        // Keeping half of the compressed bytes ends the file in the middle of the deflate data
        // instead of at a clean boundary.
        ASSERT_TRUE(f.resize(f.size() / 2));
    }
}

// A guide large enough that half of its compressed bytes end inside the compressed data.
QByteArray LongGuide()
{
    // Each of the 4000 programmes has a different start and title. For example, i = 3 gives start
    // 20300101100003, channel c3 and title 23757 (3 * 7919); channels cycle through c0 to c6.
    QByteArray guide = "<?xml version=\"1.0\"?>\n<tv>\n";
    for (int i = 0; i < 4000; ++i)
        guide += "<programme start=\"20300101" + QByteArray::number(100000 + i) + " +0000\" channel=\"c" +
                 QByteArray::number(i % 7) + "\"><title>Title " + QByteArray::number(i * 7919) +
                 "</title></programme>\n";
    return guide + "</tv>\n";
}

// The fixture adds nothing; each test takes its engine case from GetParam().
class TEngineTest : public ::testing::TestWithParam<TEngineCase>
{
};

// Gives five cases: each engine reading on the caller's thread, plus EasyXML and OXml reading
// ahead. The document-model engine is never combined with read ahead.
INSTANTIATE_TEST_SUITE_P(Engines, TEngineTest,
                         ::testing::Values(TEngineCase(TXMLTVEngine::xeIE), TEngineCase(TXMLTVEngine::xeEasyXML),
                                           TEngineCase(TXMLTVEngine::xeOXml),
                                           TEngineCase(TXMLTVEngine::xeEasyXML, true),
                                           TEngineCase(TXMLTVEngine::xeOXml, true)),
                         [](const auto& info) {
                             // Builds the parameter's test-name suffix, for example
                             // "EasyXMLReadAhead" for EasyXML with read ahead or plain "IE". The
                             // five names differ, as gtest requires.
                             return EngineLabel(info.param.Engine).toStdString() +
                                    (info.param.ReadAhead ? "ReadAhead" : "");
                         });

// Asking for "NOTE" must find the attribute written "note", so Value matches names without regard
// to case. A value holding further '=' signs comes back whole.
TEST_P(TEngineTest, AttributesComeInDocumentOrderAndKeepEveryEqualsSign)
{
    auto doc = CreateSaxXMLDocument(GetParam());
    QStringList lines;
    QString note;
    QString missing = QStringLiteral("unset");
    // The starting values -1 and "unset" show that the handler ran: 0 and an empty string can only
    // come from the attribute calls.
    int newCount = -1;
    doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes& a) {
        if (name == u"programme") {
            lines = a.ToStringList();
            note = a.Value(u"NOTE");
            missing = a.Value(u"stop");
        } else if (name == u"new") {
            newCount = a.Count();
        }
    });
    doc->SetFileName(Fixture("basic.xml"));
    doc->parseXML();
    EXPECT_EQ(lines, QStringList({QStringLiteral("start=20231212183000 +0100"), QStringLiteral("channel=one.example"),
                                  QStringLiteral("note=a=b=c")}));
    EXPECT_EQ(note, QStringLiteral("a=b=c"));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(newCount, 0);
}

// Covers reading attributes out of order, reading the same one twice, and reading attributes of
// one element after those of an earlier element were never asked for.
TEST_P(TEngineTest, AttributesReadInAnyOrderGiveTheirOwnElementsValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("attributes.xml"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The first element's attribute is never asked for; the next element's escaped value takes its place.
    out.write("<tv><x p=\"unread\"/><programme b=\"x &amp; y\" a=\"Gr\xc3\xbc\xc3\x9f"
              "e\" C=\"3\"/><programme a=\"1\" d=\"2\"/></tv>");
    out.close();

    auto doc = CreateSaxXMLDocument(GetParam());
    QStringList seen;
    QStringList copies;
    doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes& a) {
        // Only programme elements are recorded, so the first element's unread attribute appears in
        // neither list.
        if (name != u"programme")
            return;
        // Later attributes first, the value before the line, names before values.
        seen << a.Value(u"c") << a.ValueAt(1).toString() << a.Name(0).toString() << a[0] << a.Value(u"A")
             << a.Value(u"b") << a.ToStringList().join(u'|') << QString::number(a.Count());
        // Copies into strings that hold text of their own, one of them shared with a kept copy.
        QString copied = QStringLiteral("earlier text");
        // kept shares data with copied before CopyValue runs; the last field of each expected
        // entry, "earlier text", shows that writing into copied leaves the shared copy alone.
        const QString kept = copied;
        a.CopyValue(u"a", copied);
        QString escaped = QStringLiteral("x");
        a.CopyValue(u"B", escaped);
        QString missing = QStringLiteral("y");
        // A name that is not present clears the target to an empty string and does not leave "y",
        // which is why each expected entry has an empty third field.
        a.CopyValue(u"zz", missing);
        copies << copied + u'|' + escaped + u'|' + missing + u'|' + kept;
    });
    doc->SetFileName(file);
    doc->parseXML();
    EXPECT_EQ(seen, QStringList({QStringLiteral("3"), QStringLiteral("Gr\u00fc\u00dfe"), QStringLiteral("b"),
                                 QStringLiteral("b=x & y"), QStringLiteral("Gr\u00fc\u00dfe"), QStringLiteral("x & y"),
                                 QStringLiteral("b=x & y|a=Gr\u00fc\u00dfe|C=3"), QStringLiteral("3"), QString(),
                                 QStringLiteral("2"), QStringLiteral("a"), QStringLiteral("a=1"), QStringLiteral("1"),
                                 QString(), QStringLiteral("a=1|d=2"), QStringLiteral("2")}));
    EXPECT_EQ(copies,
              QStringList({QStringLiteral("Gr\u00fc\u00dfe|x & y||earlier text"), QStringLiteral("1|||earlier text")}));
}

// Namespace declarations and prefixed names arrive as ordinary attribute lines and element names
// with their prefixes kept, and are listed in document order.
TEST_P(TEngineTest, NamespaceDeclarationsAreAttributeLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("namespaces.xml"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<tv xmlns=\"urn:a\" xmlns:p=\"urn:b\" p:x=\"1\"><p:programme/></tv>");
    out.close();
    const TSaxRecorder r = Read(GetParam(), file);
    EXPECT_TRUE(r.Events.contains(QStringLiteral("start:tv[xmlns=urn:a|xmlns:p=urn:b|p:x=1]")))
        << r.Events.join(u'\n').toStdString();
    EXPECT_TRUE(r.Events.contains(QStringLiteral("start:p:programme[]"))) << r.Events.join(u'\n').toStdString();
}

// A text holding entity references must come as one text event, with the decoded text, between its
// start and end events.
TEST_P(TEngineTest, TextWithReferencesArrivesWhole)
{
    const TSaxRecorder r = Read(GetParam(), Fixture("basic.xml"));
    const qsizetype title = r.Events.indexOf(QStringLiteral("start:title[lang=en]"));
    ASSERT_GE(title, 0) << r.All().toStdString();
    EXPECT_EQ(r.Events.at(title + 1), QStringLiteral("text:Tom & Jerry"));
    EXPECT_EQ(r.Events.at(title + 2), QStringLiteral("end:title"));
    const qsizetype desc = r.Events.indexOf(QStringLiteral("start:desc[]"));
    EXPECT_EQ(r.Events.at(desc + 1), QStringLiteral("text:Caf\u00e9 <live> \u263a"));
    // Equal start and end counts and Balanced together show that the nesting closed as it opened.
    EXPECT_EQ(r.Starts, r.Ends);
    EXPECT_TRUE(r.Balanced);
    EXPECT_EQ(r.Events.first(), QStringLiteral("startdoc"));
    EXPECT_EQ(r.Events.last(), QStringLiteral("enddoc"));
}

// Each repeat is 21 bytes (plain letters, a named reference, a two-byte UTF-8 letter and a numeric
// reference), so the text is about 420,000 bytes. If an engine split the text at any internal
// chunk boundary, more than one text event would show.
TEST_P(TEngineTest, LongTextWithManyReferencesIsOneEvent)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.xml"));
    QByteArray body;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
        body += "ab &amp; \xc3\xa4 &#x263A; ";
        expected += QStringLiteral("ab & \u00e4 \u263a ");
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<tv><desc>" + body + "</desc></tv>");
    f.close();
    const TSaxRecorder r = Read(GetParam(), file);
    const QStringList texts = r.WithPrefix(QStringLiteral("text:"));
    ASSERT_EQ(texts.size(), 1);
    // mid(5) drops the five characters of the "text:" prefix the recorder puts on every text
    // event.
    EXPECT_EQ(texts.first().mid(5), expected);
}

// Each engine raises exactly one processing-instruction event for the XML declaration, but in its
// own format.
TEST_P(TEngineTest, DeclarationEventOfEachEngine)
{
    const TSaxRecorder r = Read(GetParam(), Fixture("basic.xml"));
    const QStringList pis = r.WithPrefix(QStringLiteral("pi:"));
    ASSERT_EQ(pis.size(), 1);
    // OXml lists the declaration's pseudo-attributes as name=value lines, each ended by CR LF; the
    // other engines pass on the raw text after the target.
    if (GetParam() == TXMLTVEngine::xeOXml)
        EXPECT_EQ(pis.first(), QStringLiteral("pi:xml|version=1.0\r\nencoding=UTF-8\r\n"));
    else
        EXPECT_EQ(pis.first(), QStringLiteral("pi:xml|version=\"1.0\" encoding=\"UTF-8\""));
    // The document-model engine raises it after loading, the streaming engines at the start.
    EXPECT_EQ(r.Events.indexOf(pis.first()), 1);
}

// White space standing alone between elements is never text; an element whose whole content is white space
// keeps it with the first two engines only, and the blanks around real text are kept by every engine.
TEST_P(TEngineTest, WhiteSpaceBetweenElementsIsNeverText)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("blanks.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<tv>\n <programme>\n  <title> </title>\t\r\n  <desc>\n\t</desc><credits>\n   <actor>\n A \n</actor>"
            "  <!-- note -->  </credits>  <new/>\n </programme>\n</tv>\n");
    f.close();
    const TSaxRecorder r = Read(GetParam(), file);
    QStringList texts = r.WithPrefix(QStringLiteral("text:"));
    // OXml drops content that is only white space, so only the actor text is left.
    if (GetParam() == TXMLTVEngine::xeOXml) {
        EXPECT_EQ(texts, QStringList({"text:\n A \n"}));
    } else {
        EXPECT_EQ(texts, QStringList({"text: ", "text:\n\t", "text:\n A \n"}));
        // Each in its own element.
        EXPECT_EQ(r.Events.at(r.Events.indexOf(QStringLiteral("text: ")) - 1), QStringLiteral("start:title[]"));
        // The "\n\t" text is followed by end:desc, so it belongs to desc and not to the space
        // around it.
        EXPECT_EQ(r.Events.at(r.Events.indexOf(QStringLiteral("text:\n\t")) + 1), QStringLiteral("end:desc"));
    }
    // The blanks around the A stay part of its text for every engine, and the text is followed at
    // once by end:actor.
    EXPECT_EQ(r.Events.at(r.Events.indexOf(QStringLiteral("text:\n A \n")) + 1), QStringLiteral("end:actor"));
}

// The indentation of a real guide is no text either.
TEST_P(TEngineTest, IndentationOfAGuideIsNoText)
{
    // basic.xml gives exactly three text events, and trimming none of them leaves it empty, so no
    // indentation came through as text.
    const TSaxRecorder r = Read(GetParam(), Fixture("basic.xml"));
    for (const QString& t : r.WithPrefix(QStringLiteral("text:")))
        EXPECT_FALSE(t.mid(5).trimmed().isEmpty()) << t.toStdString();
    EXPECT_EQ(r.WithPrefix(QStringLiteral("text:")).size(), 3);
}

// TOP-SECRET is a marker that must never appear among the recorded events.
TEST_P(TEngineTest, DeclaredExternalEntityNeverShowsTheFile)
{
    const TSaxRecorder r = Read(GetParam(), Fixture("external-entity.xml"));
    EXPECT_FALSE(r.All().contains(QStringLiteral("TOP-SECRET"))) << r.All().toStdString();
    // The internal entity of the same document is still expanded.
    EXPECT_TRUE(r.All().contains(QStringLiteral("text:Hello ["))) << r.All().toStdString();
}

// The engine may throw instead of reading. r then keeps its default-constructed state, and the
// check runs on that.
TEST_P(TEngineTest, ExternalDtdIsNeverLoaded)
{
    TSaxRecorder r;
    try {
        r = Read(GetParam(), Fixture("external-dtd.xml"));
    } catch (const TavoException&) {
    }
    EXPECT_FALSE(r.All().contains(QStringLiteral("TOP-SECRET"))) << r.All().toStdString();
}

// Opening a path that does not exist must end in EFileError and not in a parser error.
TEST_P(TEngineTest, MissingFileRaisesFileError)
{
    auto doc = CreateSaxXMLDocument(GetParam());
    doc->SetFileName(Fixture("does-not-exist.xml"));
    EXPECT_THROW(doc->parseXML(), EFileError);
}

// With no handler bound the reading must still run to the end without throwing.
TEST_P(TEngineTest, NoHandlersBoundReadsQuietly)
{
    auto doc = CreateSaxXMLDocument(GetParam());
    doc->SetFileName(Fixture("basic.xml"));
    EXPECT_NO_THROW(doc->parseXML());
}

// The handler throws on the first programme. Four starts means programme is the fourth element
// started in basic.xml, so no start event came after the throw.
TEST_P(TEngineTest, ExceptionFromHandlerStopsTheReading)
{
    auto doc = CreateSaxXMLDocument(GetParam());
    int starts = 0;
    doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes&) {
        ++starts;
        if (name == u"programme")
            throw TavoException(QStringLiteral("Process aborted"));
    });
    doc->SetFileName(Fixture("basic.xml"));
    try {
        doc->parseXML();
        FAIL() << "no exception";
    } catch (const TavoException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Process aborted"));
    }
    EXPECT_EQ(starts, 4);
}

// Reading a gzip copy must give exactly the events of reading the plain file, startdoc and enddoc
// included.
TEST_P(TEngineTest, GzipFileReadsLikeThePlainFile)
{
    QTemporaryDir dir;
    const QString gz = dir.filePath(QStringLiteral("basic.xml.gz"));
    WriteGzip(Fixture("basic.xml"), gz);
    EXPECT_EQ(Read(GetParam(), gz).Events, Read(GetParam(), Fixture("basic.xml")).Events);
}

// The cut gzip of LongGuide ends inside the deflate data. Even with the shared handler bound, the
// exception that leaves parseXML must be EFileError.
TEST_P(TEngineTest, CorruptGzipRaisesFileError)
{
    QTemporaryDir dir;
    const QString gz = dir.filePath(QStringLiteral("cut.xml.gz"));
    const QString plain = dir.filePath(QStringLiteral("long.xml"));
    ASSERT_TRUE(WriteBytes(plain, LongGuide()));
    WriteGzip(plain, gz, true);
    auto doc = CreateSaxXMLDocument(GetParam());
    BindSharedErrorHandler(*doc);
    doc->SetFileName(gz);
    EXPECT_THROW(doc->parseXML(), EFileError);
}

// libxml2 also reports a failed conversion through its generic handler, which would write it to standard error
// (and so into the mail of a scheduled run); the reading reports it, nothing else does.
TEST_P(TEngineTest, InvalidUtf16GuideFailsWithoutWritingToStandardError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken-utf16.xml"));
    QFile guide(path);
    ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
    // A byte order mark, <tv>, a lone high surrogate, </tv>.
    guide.write(QByteArray::fromHex("fffe3c0074007600 3e0000d83c002f00 740076003e00"));
    guide.close();
    auto doc = CreateSaxXMLDocument(GetParam());
    BindSharedErrorHandler(*doc);
    doc->SetFileName(path);
    ::testing::internal::CaptureStderr();
    // Any exception type counts as the failure here; the test is about what reaches standard
    // error.
    bool failed = false;
    try {
        doc->parseXML();
    } catch (const std::exception&) {
        failed = true;
    }
    // The catch above means this line is always reached, so capturing always stops. Left running,
    // it would also swallow standard error for later tests.
    const std::string standardError = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    EXPECT_EQ(standardError, "");
}

TEST_P(TEngineTest, EntityExpansionIsLimited)
{
    TSaxRecorder r;
    bool raised = false;
    try {
        r = Read(GetParam(), Fixture("entity-expansion.xml"));
    } catch (const TavoException&) {
        raised = true;
    }
    // The longest text event is measured even after an exception, since the recorder keeps what
    // arrived before it.
    qsizetype longest = 0;
    for (const QString& t : r.WithPrefix(QStringLiteral("text:")))
        longest = std::max(longest, t.size());
    // 10 * 20^7 * 82 characters would be about 100 GB; the parser gives up long before.
    EXPECT_LT(longest, 100'000'000);
    // Either an exception or a recorded fatal event is accepted as the parser giving up.
    EXPECT_TRUE(raised || !r.WithPrefix(QStringLiteral("fatal")).isEmpty()) << r.All().left(2000).toStdString();
}

// Guides that go on after their root element has ended, or that a stray end tag cuts short: nothing after the
// root is delivered, so a reading that ended as a success would lose every programme after that point.
struct TStop
{
    int Line;           // where the reading stops
    const char* Reason; // the start of the reason reported
};

struct TCutShortGuide
{
    const char* Name;       // a fixture file, or the file name for Bytes
    std::string_view Bytes; // written by the test when set (bytes a fixture file should not hold)
    TStop Strict;           // the first fatal error
    TStop Lenient;          // where the lenient OXml reading stops
};

// The reason libxml2 gives for content after the root. The table compares each reason with
// startsWith, so a prefix is enough.
constexpr const char* ExtraContent = "Extra content at the end of the document";

// The NUL row gives its bytes as a string_view literal with the sv suffix, so the embedded NUL
// byte and everything after it stay in the data; read as a plain C string it would end at the NUL.
const TCutShortGuide CutShortGuides[] = {
    {"programme-after-root-end.xml", {}, {5, ExtraContent}, {5, ExtraContent}},
    {"junk-text-after-root-end.xml", {}, {6, ExtraContent}, {6, ExtraContent}},
    // The second guide's declaration is the first fault; the lenient parser stops at the second root.
    {"two-joined-guides.xml", {}, {5, "XML declaration allowed only at the start of the document"}, {6, ExtraContent}},
    // Strict reading fails at the stray tag; the lenient parser lets it close the root and stops at the next
    // programme.
    {"stray-end-tag-between-programmes.xml",
     {},
     {4, "Opening and ending tag mismatch: tv line 2 and foo"},
     {5, ExtraContent}},
    {"stray-root-end-tag-between-programmes.xml", {}, {5, ExtraContent}, {5, ExtraContent}},
    // The parser reads the rest of the file as the comment's text and stops at its end.
    {"comment-left-open-after-root-end.xml", {}, {7, "Comment not terminated"}, {7, "Comment not terminated"}},
    // libxml2 takes a NUL byte after the root for the end of the input and says nothing.
    {"nul-byte-then-programme-after-root-end.xml",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n"
     "  <programme start=\"20231212183000 +0100\" channel=\"one.example\"><title>Before</title></programme>\n"
     "</tv>\0\n<programme start=\"20231212190000 +0100\" channel=\"one.example\"><title>After</title></programme>\n"sv,
     {4, "NUL character after the end of the document"},
     {4, "NUL character after the end of the document"}},
};

// Bytes set in the table are used first. Otherwise the fixture is read, and a fixture that cannot
// be opened gives an empty array.
QByteArray CutShortBytes(const TCutShortGuide& guide)
{
    if (!guide.Bytes.empty())
        return QByteArray(guide.Bytes.data(), qsizetype(guide.Bytes.size()));
    QFile in(Fixture(guide.Name));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The bytes as a plain file, as gzip of two members and as xz of two streams, each cut where a second guide
// begins (as "cat a.gz b.gz" makes it) or else in the middle.
QStringList WritePlainAndCompressed(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    // Any failed write returns an empty list, which callers catch by asserting three files.
    const QString plain = dir.filePath(name);
    if (!WriteBytes(plain, data))
        return {};
    // A second declaration marks where a joined second guide begins. If the only declaration is at
    // offset 0, or there is none (-1), the cut falls at the middle instead; a 1000-byte file with
    // one leading declaration is cut at 500.
    qsizetype cut = data.lastIndexOf("<?xml");
    if (cut <= 0)
        cut = data.size() / 2;
    const QString gz = plain + QStringLiteral(".gz");
    const QString xz = plain + QStringLiteral(".xz");
    if (!WriteGzipOfTwoMembers(gz, data, cut) || !WriteXzOfTwoStreams(xz, data, cut))
        return {};
    // The order plain, gz, xz matters: tests take index 1 as the gzip copy and index 2 as the xz
    // copy.
    return {plain, gz, xz};
}

QStringList WriteCutShortGuide(const QTemporaryDir& dir, const TCutShortGuide& guide)
{
    return WritePlainAndCompressed(dir, QString::fromLatin1(guide.Name), CutShortBytes(guide));
}

// Whatever a file is named, its first bytes decide how it is read.
TEST_P(TEngineTest, CompressionIsRecognisedByContentNotByName)
{
    // Each case gives a file a name that does not match its content; every reading must still give
    // the events of the plain fixture.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile in(Fixture("basic.xml"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray plain = in.readAll();
    const QStringList copies = WritePlainAndCompressed(dir, QStringLiteral("basic.xml"), plain);
    ASSERT_EQ(copies.size(), 3);
    // The gzip copy is opened here so that its bytes can be read inside the cases array below.
    QFile gz(copies.at(1));
    ASSERT_TRUE(gz.open(QIODevice::ReadOnly));
    const struct
    {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"plain-named.xml.xz", plain},
        {"plain-named.xml.gz", plain},
        {"xz-named.xml", XzOfTwoStreams(plain, plain.size() / 3)},
        {"xz-named.xml.gz", XzOfTwoStreams(plain, plain.size() / 3)},
        {"gzip-named.xml.xz", gz.readAll()},
    };
    const QStringList expected = Read(GetParam(), Fixture("basic.xml")).Events;
    // Checks that the reference reading itself reached enddoc, so a shared failure cannot make the
    // comparisons pass.
    ASSERT_TRUE(expected.contains(QStringLiteral("enddoc")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(WriteBytes(file, c.Bytes));
        EXPECT_EQ(Read(GetParam(), file).Events, expected);
    }
    // The correctly named xz copy of two streams must also read like the plain file.
    EXPECT_EQ(Read(GetParam(), copies.at(2)).Events, expected);
}

// A damaged xz file is a file error that names the file and what is wrong, like a damaged gzip file.
TEST_P(TEngineTest, DamagedXzRaisesFileErrorWithItsReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each case below damages this stream of LongGuide in its own way, and each must give its own
    // reason.
    const QByteArray xz = XzStream(LongGuide());
    // With more than 1000 bytes, the half cut, the 12-byte cut and the one-byte-short cut are
    // different files.
    ASSERT_GT(xz.size(), 1000);
    // Confirms the bytes start like an xz stream before they are damaged, so the failures come
    // from the damage and not from an unknown format.
    ASSERT_TRUE(xz.startsWith(QByteArray(reinterpret_cast<const char*>(XzMagic), sizeof(XzMagic))));
    // The stream footer begins with its own CRC32: changed, the guide's bytes all arrive but the file fails.
    QByteArray footerChanged = xz;
    // XOR with 0x55 always changes the byte. Twelve bytes from the end is the first byte of the
    // 12-byte xz stream footer, which is part of its CRC32.
    footerChanged[xz.size() - 12] = char(xz.at(xz.size() - 12) ^ 0x55);
    const char* truncated = "the xz data is truncated";
    const char* corrupt = "the xz data is corrupt";
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        const char* Reason;
    } cases[] = {
        {"half.xml.xz", xz.left(xz.size() / 2), truncated},
        {"header-only.xml.xz", xz.left(12), truncated},
        {"last-byte-missing.xml.xz", xz.left(xz.size() - 1), truncated},
        {"footer-changed.xml.xz", footerChanged, corrupt},
        {"junk-after-stream.xml.xz", xz + "junk that starts no stream", corrupt},
        {"huge-dictionary.xml.xz", XzStreamAskingForHugeDictionary(LongGuide()),
         "the xz data needs 4097 MiB of memory to decompress, more than the 256 MiB allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(WriteBytes(file, c.Bytes));
        auto doc = CreateSaxXMLDocument(GetParam());
        BindSharedErrorHandler(*doc);
        doc->SetFileName(file);
        try {
            doc->parseXML();
            ADD_FAILURE() << "read without an error";
        } catch (const EFileError& e) {
            // Only the prefix is compared: "Error reading file", the quoted path and the reason.
            // Any text after the reason is allowed.
            EXPECT_TRUE(e.Message().startsWith(
                QStringLiteral("Error reading file \"%1\": %2").arg(file, QString::fromLatin1(c.Reason))))
                << e.Message().toStdString();
        }
    }
}

// A TEngineCase argument reaches this function through its conversion operator; read ahead plays
// no part in the stop line.
const TStop& ExpectedStop(const TCutShortGuide& guide, TXMLTVEngine engine, bool strict)
{
    // StrictXML switches the OXml engine only; the other two engines are always strict.
    return engine == TXMLTVEngine::xeOXml && !strict ? guide.Lenient : guide.Strict;
}

// The line, column and reason of an error event or of the document-model engine's exception.
struct TReport
{
    // The -1 defaults mark a report that neither pattern matched; such a report then fails the
    // line comparison.
    int Line = -1;
    int Column = -1;
    QString Reason;
};

// Event reports look like "fatal:5,1:Reason: Extra content..." and give {5, 1, "Extra
// content..."}. The document-model exception puts its message first and its line and column after
// a CR LF, so the capture groups are taken in a different order.
TReport ParseReport(const QString& report)
{
    // The patterns are static, so they are compiled only once. DotMatchesEverythingOption lets the
    // reason run across the CR LF lines of a multi-line report.
    static const QRegularExpression event(QStringLiteral("^(?:fatal|error):(\\d+),(\\d+):(?:Reason: )?(.*)$"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression exception(QStringLiteral("^EDOMParseError: (.*)\\r\\nLine: (\\d+), column: (\\d+)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    if (const QRegularExpressionMatch m = event.match(report); m.hasMatch())
        return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)};
    if (const QRegularExpressionMatch m = exception.match(report); m.hasMatch())
        return {m.captured(2).toInt(), m.captured(3).toInt(), m.captured(1)};
    return {};
}

// Every engine, both StrictXML values, plain, gzip and xz: a guide cut short is never read as a success with
// programmes left unread; each reading fails, and says at which line.
TEST_P(TEngineTest, GuideCutShortNeverReadsAsSuccess)
{
    const TEngineCase engine = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TCutShortGuide& guide : CutShortGuides) {
        const QStringList files = WriteCutShortGuide(dir, guide);
        ASSERT_EQ(files.size(), 3) << guide.Name;
        // The trailing space in "<programme " skips end tags and longer element names, so only
        // programme starts are counted.
        const int programmes = int(CutShortBytes(guide).count("<programme "));
        for (const QString& file : files) {
            for (const bool strict : {true, false}) {
                SCOPED_TRACE(QString(QFileInfo(file).fileName() + (strict ? u" strict" : u" lenient")).toStdString());
                auto doc = CreateSaxXMLDocument(engine, strict);
                TSaxRecorder r;
                r.Bind(*doc);
                doc->SetFileName(file);
                QString raised;
                try {
                    doc->parseXML();
                } catch (const TavoException& e) {
                    // Joining the class name and message gives the "EDOMParseError: ..." form that
                    // ParseReport expects from the document-model engine.
                    raised = e.ClassName() + QStringLiteral(": ") + e.Message();
                }
                // Fatal events come before error events and a raised exception comes last, so
                // reports.first() is the first fatal event whenever there is one.
                QStringList reports = r.WithPrefix(QStringLiteral("fatal:")) + r.WithPrefix(QStringLiteral("error:"));
                if (!raised.isEmpty())
                    reports << raised;
                const bool failed = !reports.isEmpty();
                // The property itself: a success delivers every programme of the file.
                if (!failed) {
                    EXPECT_EQ(r.Programmes, programmes) << r.All().toStdString();
                }
                EXPECT_TRUE(failed) << r.All().toStdString();
                if (!failed)
                    continue;
                const TStop& stop = ExpectedStop(guide, engine, strict);
                const TReport first = ParseReport(reports.first());
                EXPECT_EQ(first.Line, stop.Line) << reports.join(u'\n').toStdString();
                EXPECT_TRUE(first.Reason.startsWith(QLatin1String(stop.Reason))) << reports.join(u'\n').toStdString();
                // Each fault is reported once.
                QStringList places;
                for (const QString& report : reports) {
                    const TReport parsed = ParseReport(report);
                    places << QStringLiteral("%1,%2").arg(parsed.Line).arg(parsed.Column);
                }
                // removeDuplicates returns the number it removed. Zero means no line and column
                // was reported twice, for example once as an event and again as an exception.
                EXPECT_EQ(places.removeDuplicates(), 0) << reports.join(u'\n').toStdString();
                EXPECT_FALSE(r.Events.contains(QStringLiteral("enddoc"))) << r.All().toStdString();
                // OXml must raise exactly one fatal event, and its report carries the ":Reason: "
                // form.
                if (engine == TXMLTVEngine::xeOXml) {
                    ASSERT_EQ(r.WithPrefix(QStringLiteral("fatal:")).size(), 1) << r.All().toStdString();
                    EXPECT_TRUE(reports.first().contains(QStringLiteral(":Reason: "))) << reports.first().toStdString();
                }
            }
        }
    }
}

// What may follow the root element (white space, comments, processing instructions) is read to the end of
// the file like the rest: the check for unread input never fails a legal guide, whatever its encoding, size
// or compression.
TEST_P(TEngineTest, LegalGuideEndingsReadToTheEnd)
{
    // Each legal guide is written as plain, gzip and xz and read in both modes; none may report an
    // error, and each must deliver all its programmes and end with enddoc.
    const QByteArray programme = "  <programme start=\"20231212183000 +0100\" channel=\"one.example\"><title>T</title>"
                                 "</programme>\n";
    QByteArray large = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < 3000; ++i)
        large += programme;
    // Ends in white space that straddles the parser's buffer ends.
    large += "</tv>" + QByteArray(70000, ' ') + "\n";
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tv>\n  <programme channel=\"K\xe4se\">"
                              "<title>\xc4rger</title></programme>\n</tv>\n";
    QByteArray utf16("\xff\xfe", 2);
    // Each QChar's two bytes are appended as they lie in memory, after the two-byte ff fe byte
    // order mark.
    for (const QChar c : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tv><programme channel=\"x\"/>"
                                        "</tv>\n"))
        utf16 += QByteArray::fromRawData(reinterpret_cast<const char*>(&c), 2);
    const struct
    {
        const char* Name;
        QByteArray Bytes;
        int Programmes;
    } guides[] = {
        {"comment-and-processing-instruction-after-root-end.xml",
         "<?xml version=\"1.0\"?>\n<tv>\n" + programme + "</tv>\n<!-- written by a grabber -->\n<?grabber done?>\n\n",
         1},
        {"no-line-break-after-root-end.xml", "<tv>\n" + programme + "</tv>", 1},
        {"latin1.xml", latin1, 1},
        {"utf16.xml", utf16, 1},
        {"large.xml", large, 3000},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& guide : guides) {
        const QStringList files = WritePlainAndCompressed(dir, QString::fromLatin1(guide.Name), guide.Bytes);
        ASSERT_EQ(files.size(), 3) << guide.Name;
        for (const QString& file : files) {
            for (const bool strict : {true, false}) {
                SCOPED_TRACE(QString(QFileInfo(file).fileName() + (strict ? u" strict" : u" lenient")).toStdString());
                const TSaxRecorder r = Read(GetParam(), file, strict);
                EXPECT_TRUE(r.WithPrefix(QStringLiteral("fatal")).isEmpty()) << r.All().left(2000).toStdString();
                EXPECT_TRUE(r.WithPrefix(QStringLiteral("error")).isEmpty()) << r.All().left(2000).toStdString();
                EXPECT_EQ(r.Programmes, guide.Programmes);
                // The last event must be enddoc: content after the root that is legal ends the
                // document normally.
                EXPECT_EQ(r.Events.last(), QStringLiteral("enddoc"));
            }
        }
    }
}

// The consumers' path: the shared handler logs the line and column, sets ErrorType 16 and aborts, whether the
// engine parses ahead or not, from plain and gzip files.
TEST(SaxEngines, GuideCutShortAbortsThroughTheSharedHandler)
{
    // Only the two streaming engines are tried here, with and without read ahead, in both modes
    // and on all three files of every table row.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The log is started so that LogLines can show what the shared handler wrote; DiscardLog at
    // the end drops it.
    StartLog(true);
    for (const TCutShortGuide& guide : CutShortGuides) {
        const QStringList files = WriteCutShortGuide(dir, guide);
        ASSERT_EQ(files.size(), 3) << guide.Name;
        for (const QString& file : files) {
            for (const TEngineCase engine :
                 {TEngineCase(TXMLTVEngine::xeEasyXML), TEngineCase(TXMLTVEngine::xeOXml),
                  TEngineCase(TXMLTVEngine::xeEasyXML, true), TEngineCase(TXMLTVEngine::xeOXml, true)}) {
                for (const bool strict : {true, false}) {
                    SCOPED_TRACE(QString(QFileInfo(file).fileName() + u' ' + EngineLabel(engine) +
                                         (engine.ReadAhead ? u" read ahead" : u"") +
                                         (strict ? u" strict" : u" lenient"))
                                     .toStdString());
                    // Reset before every reading because the handler keeps a code that is already
                    // set, as SharedXMLErrorHandlerAbortsWithErrorType16 shows, so a leftover
                    // value would hide the 16.
                    ErrorType = 0;
                    auto doc = CreateSaxXMLDocument(engine, strict);
                    BindSharedErrorHandler(*doc);
                    bool ended = false;
                    // The end-of-document handler must never run when the handler aborts the
                    // reading.
                    doc->SetOnParseEndDocument([&](auto*) { ended = true; });
                    doc->SetFileName(file);
                    try {
                        doc->parseXML();
                        ADD_FAILURE() << "no exception";
                    } catch (const TavoException& e) {
                        EXPECT_EQ(e.Message(), QStringLiteral("Process Aborted"));
                    }
                    EXPECT_FALSE(ended);
                    EXPECT_EQ(ErrorType.load(), 16);
                    const QStringList lines = LogLines();
                    ASSERT_FALSE(lines.isEmpty());
                    // The log line gives the stop line from the table for this engine and mode;
                    // the column is not compared in this loop.
                    const QString expected = QStringLiteral("\r\n-- Fatal Error on line: %1, col: ")
                                                 .arg(ExpectedStop(guide, engine, strict).Line);
                    EXPECT_TRUE(lines.last().contains(expected)) << lines.last().toStdString();
                }
            }
        }
    }
    // The OXml report in full: libxml2's reason, or the engine's own where libxml2 stopped without one.
    const std::pair<const TCutShortGuide&, QString> reports[] = {
        {CutShortGuides[0], // a programme after the root's end tag
         QStringLiteral("\r\n-- Fatal Error on line: 5, col: 1\r\nReason: Extra content at the end of the document\r\n"
                        "Source text:<programme start=\"20231212190000 +0100\" channel=\"one.example\"><title>After "
                        "the e\r\nPosition: 1\r\n")},
        {CutShortGuides[std::size(CutShortGuides) - 1], // the NUL byte
         QStringLiteral("\r\n-- Fatal Error on line: 4, col: 6\r\nReason: NUL character after the end "
                        "of the document; the rest of the file is not read\r\nSource "
                        "text:</tv>\r\nPosition: 6\r\n")}};
    for (const auto& [guide, report] : reports) {
        ErrorType = 0;
        auto doc = CreateSaxXMLDocument(TXMLTVEngine::xeOXml, true);
        BindSharedErrorHandler(*doc);
        // value(0) is the plain copy. If writing failed, value gives an empty QString and the
        // reading fails on a missing file.
        doc->SetFileName(WriteCutShortGuide(dir, guide).value(0));
        EXPECT_THROW(doc->parseXML(), TavoException);
        EXPECT_EQ(ErrorType.load(), 16);
        EXPECT_TRUE(LogLines().last().endsWith(report)) << LogLines().last().toStdString();
    }
    // Global error code and log are set back so later tests start clean.
    ErrorType = 0;
    DiscardLog();
}

TEST(SaxEngines, NamesAndFactory)
{
    EXPECT_EQ(CreateSaxXMLDocument(TXMLTVEngine::xeIE)->GetEngineName(), QStringLiteral("Microsoft MSXML DOM"));
    EXPECT_EQ(CreateSaxXMLDocument(TXMLTVEngine::xeEasyXML)->GetEngineName(), QStringLiteral("EasyXML SAX"));
    EXPECT_TRUE(CreateSaxXMLDocument(TXMLTVEngine::xeOXml)->GetEngineName().startsWith(QStringLiteral("OXml SAX\r\n")));
    // The factory must return the concrete OXml document type, and the dynamic_cast checks this.
    EXPECT_NE(dynamic_cast<TOXmlSaxXMLDocument*>(CreateSaxXMLDocument(TXMLTVEngine::xeOXml).get()), nullptr);
}

// html-entities.xml uses HTML entity names that XML does not declare; EasyXML decodes them from
// its own table.
TEST(SaxEngines, EasyXmlDecodesHtmlReferences)
{
    const TSaxRecorder r = Read(TXMLTVEngine::xeEasyXML, Fixture("html-entities.xml"));
    EXPECT_TRUE(r.Events.contains(QStringLiteral("start:programme[channel=K\u00e4se]"))) << r.All().toStdString();
    EXPECT_TRUE(r.Events.contains(QStringLiteral("text:\u00c4rger & \u0392eta\u00a0!"))) << r.All().toStdString();
    EXPECT_EQ(HtmlEntityCount(), 253);
    EXPECT_EQ(HtmlEntityChar("Auml"), U'\u00c4');
    EXPECT_EQ(HtmlEntityChar("euro"), U'\u20ac');
    // Lookup is case-sensitive, so "AUML" finds nothing and gives 0, while "Auml" is found.
    EXPECT_EQ(HtmlEntityChar("AUML"), 0U);
}

// The same file fails in strict OXml at the first undeclared reference, with exactly one fatal
// event.
TEST(SaxEngines, OXmlRejectsUndeclaredHtmlReferenceInStrictMode)
{
    const TSaxRecorder r = Read(TXMLTVEngine::xeOXml, Fixture("html-entities.xml"));
    ASSERT_EQ(r.WithPrefix(QStringLiteral("fatal:")).size(), 1) << r.All().toStdString();
    EXPECT_TRUE(r.All().contains(QStringLiteral("Entity 'auml' not defined"))) << r.All().toStdString();
}

// The truncated fixture gives one fatal event in both modes, in the full OXml form with reason,
// source text and position, and it is the last event: nothing is delivered after it.
TEST(SaxEngines, OXmlTruncatedFileRaisesOneFatalError)
{
    for (const bool strict : {true, false}) {
        const TSaxRecorder r = Read(TXMLTVEngine::xeOXml, Fixture("truncated-programme.xml"), strict);
        const QStringList fatal = r.WithPrefix(QStringLiteral("fatal:"));
        ASSERT_EQ(fatal.size(), 1) << r.All().toStdString();
        EXPECT_TRUE(fatal.first().contains(QStringLiteral("Reason: "))) << fatal.first().toStdString();
        EXPECT_TRUE(fatal.first().contains(QStringLiteral("\r\nSource text:"))) << fatal.first().toStdString();
        EXPECT_TRUE(fatal.first().contains(QStringLiteral("\r\nPosition: "))) << fatal.first().toStdString();
        EXPECT_FALSE(r.Events.contains(QStringLiteral("enddoc")));
        EXPECT_EQ(r.Events.last(), fatal.first());
    }
}

// Elements read before the cut are still delivered, and parseXML returns without throwing.
TEST(SaxEngines, OXmlTruncatedFileWithoutHandlerReturnsQuietly)
{
    auto doc = CreateSaxXMLDocument(TXMLTVEngine::xeOXml);
    TSaxRecorder r;
    r.Bind(*doc, false);
    doc->SetFileName(Fixture("truncated-programme.xml"));
    EXPECT_NO_THROW(doc->parseXML());
    EXPECT_TRUE(r.Events.contains(QStringLiteral("start:programme[start=20231212183000 +0100|channel=one.example]")));
    EXPECT_TRUE(r.Events.contains(QStringLiteral("start:title[]")));
}

// Changes the global ErrorType and the log; both are set back at the end.
TEST(SaxEngines, SharedHandlerAbortsWithErrorType16)
{
    ErrorType = 0;
    StartLog(true);
    auto doc = CreateSaxXMLDocument(TXMLTVEngine::xeOXml);
    BindSharedErrorHandler(*doc);
    doc->SetFileName(Fixture("truncated-programme.xml"));
    try {
        doc->parseXML();
        FAIL() << "no exception";
    } catch (const TavoException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Process Aborted"));
    }
    EXPECT_EQ(ErrorType.load(), 16);
    const QStringList lines = LogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral(" \r\n-- Fatal Error on line: 4, col: 19\r\nReason: ")))
        << lines.last().toStdString();
    EXPECT_TRUE(lines.last().contains(QStringLiteral("Reason: ")));
    // A code already set wins.
    ErrorType = 3;
    // The shared handler throws even when a code is already set, but it leaves 3 in place instead
    // of writing 16.
    EXPECT_THROW(SharedXMLErrorHandler(1, 1, QStringLiteral("x")), TavoException);
    EXPECT_EQ(ErrorType.load(), 3);
    ErrorType = 0;
    DiscardLog();
}

// The document-model engine loads the whole file before it raises element events, so a load error
// leaves only startdoc recorded and throws EDOMParseError.
TEST(SaxEngines, DocumentModelLoadErrorRaisesBeforeAnyElement)
{
    TSaxRecorder r;
    auto doc = CreateSaxXMLDocument(TXMLTVEngine::xeIE);
    r.Bind(*doc);
    doc->SetFileName(Fixture("truncated-programme.xml"));
    EXPECT_THROW(doc->parseXML(), EDOMParseError);
    EXPECT_EQ(r.Events, QStringList{QStringLiteral("startdoc")});
}

// EasyXML reports truncation as at least one fatal event and never reaches enddoc.
TEST(SaxEngines, EasyXmlReportsTruncationAsFatalError)
{
    const TSaxRecorder r = Read(TXMLTVEngine::xeEasyXML, Fixture("truncated-programme.xml"));
    EXPECT_FALSE(r.WithPrefix(QStringLiteral("fatal:")).isEmpty()) << r.All().toStdString();
    EXPECT_FALSE(r.Events.contains(QStringLiteral("enddoc")));
}

// The document-model engine presents comments and CDATA sections as pseudo-elements named #comment
// and #cdata-section with their own events. It also raises an empty xml declaration event for a
// file that has no declaration.
TEST(SaxEngines, DocumentModelFramesCommentsAndCData)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<tv><!-- note --><t><![CDATA[a<b]]></t></tv>");
    f.close();
    EXPECT_EQ(Read(TXMLTVEngine::xeIE, file).Events,
              QStringList({"startdoc", "pi:xml|", "start:tv[]", "start:#comment[]", "comment: note ", "end:#comment",
                           "start:t[]", "start:#cdata-section[]", "cdata:a<b", "end:#cdata-section", "end:t", "end:tv",
                           "enddoc"}));
    // The streaming engines deliver the CDATA section as text and no comment.
    EXPECT_EQ(Read(TXMLTVEngine::xeOXml, file).Events,
              QStringList({"startdoc", "start:tv[]", "start:t[]", "text:a<b", "end:t", "end:tv", "enddoc"}));
}

// Every real-world file reads to the same element and programme counts with every engine.
TEST(SaxEngines, RealWorldFilesReadAlikeWithEveryEngine)
{
    // Skips the test when the real guides are not available.
    TAVO_REQUIRE_REAL_GUIDES();
    struct TCase
    {
        const char* File;
        int Programmes;
    };
    const TCase cases[] = {{"us-sd-epg123-2019.xml", 436},
                           {"us-mc2xml-2015.xml", 429},
                           {"fr-kazer-2014.xml", 4767},
                           {"uk-rt-xmltvgui-2015.xml", 1964}};
    for (const TCase& c : cases) {
        const QString file = QStringLiteral(TAVO_SHARED_DATA "/xmltv/real/") + QString::fromLatin1(c.File);
        int elements = -1;
        for (const TXMLTVEngine engine : {TXMLTVEngine::xeIE, TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml}) {
            SCOPED_TRACE(c.File + (" " + EngineLabel(engine).toStdString()));
            const TSaxRecorder r = Read(engine, file);
            EXPECT_TRUE(r.WithPrefix(QStringLiteral("fatal")).isEmpty())
                << r.WithPrefix("fatal").join(u'\n').toStdString();
            EXPECT_TRUE(r.WithPrefix(QStringLiteral("error")).isEmpty())
                << r.WithPrefix("error").join(u'\n').toStdString();
            EXPECT_EQ(r.Programmes, c.Programmes);
            EXPECT_EQ(r.Starts, r.Ends);
            EXPECT_TRUE(r.Events.contains(QStringLiteral("enddoc")));
            // The first engine's element count, that of the document-model engine, is the
            // reference the other two must match.
            if (elements < 0)
                elements = r.Elements;
            EXPECT_EQ(r.Elements, elements);
        }
    }
}

// Parsing ahead on a second thread raises exactly the events of parsing on the caller's thread, also for
// files much larger than one block of recorded events and for files that fail.
TEST(SaxEngines, ReadingAheadRaisesTheSameEvents)
{
    QStringList files;
    // The real guides where they are beside the checkout; the fixtures always.
    if (QDir(RealGuideFolder()).exists() || RunningUnderCI()) {
        for (const char* name : {"us-sd-epg123-2019.xml", "fr-kazer-2014.xml", "uk-rt-xmltvgui-2015.xml"})
            files << RealGuideFolder() + QString::fromLatin1(name);
    }
    files << Fixture("truncated-programme.xml") << Fixture("html-entities.xml") << Fixture("basic.xml")
          << Fixture("two-joined-guides.xml") << Fixture("stray-end-tag-between-programmes.xml");
    for (const QString& file : files) {
        for (const TXMLTVEngine engine : {TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml}) {
            for (const bool strict : {true, false}) {
                SCOPED_TRACE(
                    QString(file + u' ' + EngineLabel(engine) + (strict ? u" strict" : u" lenient")).toStdString());
                const TSaxRecorder here = Read(TEngineCase(engine), file, strict);
                const TSaxRecorder ahead = Read(TEngineCase(engine, true), file, strict);
                // The sizes are compared first so that a mismatch stops the case with a short
                // message before the full lists are compared.
                ASSERT_EQ(here.Events.size(), ahead.Events.size());
                EXPECT_TRUE(here.Events == ahead.Events);
            }
        }
    }
}

// A handler that raises deep into a large file stops the parsing thread; the exception leaves parseXML.
TEST(SaxEngines, ReadingAheadStopsWhenAHandlerRaises)
{
    TAVO_REQUIRE_REAL_GUIDES();
    const QString file = QStringLiteral(TAVO_SHARED_DATA "/xmltv/real/fr-kazer-2014.xml");
    for (const TXMLTVEngine engine : {TXMLTVEngine::xeEasyXML, TXMLTVEngine::xeOXml}) {
        SCOPED_TRACE(EngineLabel(engine).toStdString());
        auto doc = CreateSaxXMLDocument(TEngineCase(engine, true));
        int programmes = 0;
        int eventsAfter = 0;
        // eventsAfter is checked before the count goes up, so the 1000th programme's own start is
        // not counted; any later start or text event is. Zero means no event reached a handler
        // after the throw, whatever the second thread had already parsed.
        doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes&) {
            if (programmes >= 1000)
                ++eventsAfter;
            if (name == u"programme" && ++programmes == 1000)
                throw TavoException(QStringLiteral("enough"));
        });
        doc->SetOnParseText([&](auto*, const QString&) {
            if (programmes >= 1000)
                ++eventsAfter;
        });
        doc->SetFileName(file);
        EXPECT_THROW(doc->parseXML(), TavoException);
        EXPECT_EQ(programmes, 1000);
        EXPECT_EQ(eventsAfter, 0);
        // The document reads again from the start.
        programmes = -100000;
        doc->SetOnParseStartElement([&](auto*, const QString& name, const TSaxAttributes&) {
            if (name == u"programme")
                ++programmes;
        });
        doc->parseXML();
        // 4767 programmes, the full count of fr-kazer-2014.xml, show the second reading started
        // again from the beginning.
        EXPECT_EQ(programmes, 4767 - 100000);
    }
}

// Every file in the xmltv project test folder gives the same element count with all three engines,
// and both streaming engines close every element they open.
TEST(SaxEngines, SmallXmltvProjectFilesReadAlike)
{
    TAVO_REQUIRE_REAL_GUIDES();
    const QDir dir(QStringLiteral(TAVO_SHARED_DATA "/xmltv/real/xmltv-project-tests"));
    const QStringList files = dir.entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString file = dir.filePath(name);
        const TSaxRecorder ie = Read(TXMLTVEngine::xeIE, file);
        const TSaxRecorder easy = Read(TXMLTVEngine::xeEasyXML, file);
        const TSaxRecorder oxml = Read(TXMLTVEngine::xeOXml, file);
        EXPECT_EQ(ie.Elements, easy.Elements);
        EXPECT_EQ(ie.Elements, oxml.Elements);
        EXPECT_EQ(easy.Starts, easy.Ends);
        EXPECT_EQ(oxml.Starts, oxml.Ends);
    }
}

} // namespace
