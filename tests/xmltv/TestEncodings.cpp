// Guides in the encodings feeds really write: UTF-8 with bytes that are not, Windows-1252 without a declaration
// or declared as ISO-8859-1, next to guides in other encodings that the parser reads as declared.

#include "../CompressedCopies.h"
#include "xmltv/USAX.h"

#include "TestSAXRecorder.h"
#include "core/ULog.h"
#include "xmltv/UGuideTranscoder.h"
#include "xmltv/UXMLInput.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

QString Fixture(const char* name)
{
    return QStringLiteral(TAVO_TEST_DATA "/xmltv/") + QString::fromLatin1(name);
}

QByteArray FileBytes(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

// ---- The transcoder on its own, fed in pieces of every size ----

// A source that hands over its bytes in pieces of at most PieceSize.
struct TPieces
{
    QByteArray Bytes;
    int PieceSize = 1;
    qsizetype At = 0;

    static int Pull(void* context, char* buffer, int size)
    {
        auto& self = *static_cast<TPieces*>(context);
        const int n =
            int(std::min<qsizetype>({qsizetype(size), qsizetype(self.PieceSize), self.Bytes.size() - self.At}));
        std::memcpy(buffer, self.Bytes.constData() + self.At, size_t(n));
        self.At += n;
        return n;
    }
};

// Everything the transcoder hands on, read readSize bytes at a time from a source of pieceSize.
QByteArray Transcode(TGuideTranscoder& transcoder, int readSize)
{
    QByteArray out;
    std::vector<char> buffer(size_t(readSize) + 1, '\x7f');
    for (;;) {
        const int n = transcoder.Read(buffer.data(), readSize);
        EXPECT_LE(n, readSize);
        // Nothing is ever written past the size asked for.
        EXPECT_EQ(buffer[size_t(readSize)], '\x7f');
        if (n <= 0)
            break;
        out.append(buffer.data(), n);
    }
    return out;
}

using TReading = TGuideTranscoder::TReading;

struct TTranscodeCase
{
    const char* Name;
    QByteArray Input;
    QByteArray Expected;
    TReading Reading;
    int64_t Counted;
    int64_t LeftOut;
    int64_t FirstLine;
    QByteArray Label; // the declared label the parser is shown "UTF-8" for
};

std::vector<TTranscodeCase> TranscodeCases()
{
    const QByteArray notClosed = "<?xml version=\"1.0\"" + QByteArray(1100, ' ') + "encoding=\"latin1\"?><t>\xe9</t>";
    return {
        {"clean UTF-8 passes byte for byte",
         Utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<t a=\"\u00fc\">Caf\u00e9 \u20ac \u2019 "
                             "\U0001F600 \u0416 \u65b0</t>\n")),
         Utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<t a=\"\u00fc\">Caf\u00e9 \u20ac \u2019 "
                             "\U0001F600 \u0416 \u65b0</t>\n")),
         TReading::Utf8,
         0,
         0,
         0,
         {}},
        {"Latin-1 and Windows-1252 bytes in a guide declared UTF-8",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<t a=\"\xe9\">\n\x93Gr\xfc\xdf\x65\x94 \x92\x80</t>\n",
         Utf8(
             QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<t a=\"\u00e9\">\n\u201cGr\u00fc\u00dfe\u201d "
                            "\u2019\u20ac</t>\n")),
         TReading::Utf8,
         7,
         0,
         2,
         {}},
        {"undeclared Windows-1252 with its five undefined bytes, which are left out",
         "<t>\r\n\r\n\x81\x61\x8d\x62\x8f\x63\x90\x64\x9d\x65\x85</t>",
         Utf8(QStringLiteral("<t>\r\n\r\nabcde\u2026</t>")),
         TReading::Utf8,
         6,
         5,
         3,
         {}},
        {"each byte of an invalid sequence is read as Windows-1252",
         // An overlong slash, a surrogate, a byte no UTF-8 has, a sequence cut short, a lone continuation byte, a
         // four-byte sequence cut short by a tag.
         "<t>\xc0\xaf|\xed\xa0\x80|\xf5|\xe2\x82|\xbf|\xf0\x9f\x98</t>",
         Utf8(QStringLiteral("<t>\u00c0\u00af|\u00ed\u00a0\u20ac|\u00f5|\u00e2\u201a|\u00bf|\u00f0\u0178\u02dc</t>")),
         TReading::Utf8,
         12,
         0,
         1,
         {}},
        {"a sequence cut short by the end of the file",
         "<t/>\n\xe2\x82",
         Utf8(QStringLiteral("<t/>\n\u00e2\u201a")),
         TReading::Utf8,
         2,
         0,
         2,
         {}},
        {"a guide declared ISO-8859-1 is read as Windows-1252",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<t>caf\xe9\n\x92s \x80 \x81</t>",
         Utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"     ?>\n<t>caf\u00e9\n\u2019s \u20ac </t>")),
         TReading::Windows1252, 3, 1, 3, "ISO-8859-1"},
        {"latin1 without a byte 0x80 to 0x9F counts nothing", "<?xml version='1.0' encoding='latin1'?><t>\xe9\xff</t>",
         Utf8(QStringLiteral("<?xml version='1.0' encoding='UTF-8' ?><t>\u00e9\u00ff</t>")), TReading::Windows1252, 0,
         0, 0, "latin1"},
        {"a label shorter than UTF8", "<?xml version=\"1.0\" encoding=\"L1\"?><t>\xfc</t>",
         Utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF8\"?><t>\u00fc</t>")), TReading::Windows1252, 0, 0, 0,
         "L1"},
        {"us-ascii", "<?xml version=\"1.0\" encoding = \"US-ASCII\" ?><t>\x96\xe9</t>",
         Utf8(QStringLiteral("<?xml version=\"1.0\" encoding = \"UTF-8\"    ?><t>\u2013\u00e9</t>")),
         TReading::Windows1252, 1, 0, 1, "US-ASCII"},
        {"declared Windows-1252 counts only its undefined bytes",
         "<?xml version=\"1.0\" encoding=\"Windows-1252\" standalone=\"yes\"?>\n<t>\x93q\x94\n\x9d</t>",
         Utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"        standalone=\"yes\"?>\n<t>\u201cq\u201d\n"
                             "</t>")),
         TReading::Windows1252, 1, 1, 3, "Windows-1252"},
        {"a UTF-8 byte order mark outweighs an ISO-8859-1 label",
         "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><t>\xc3\xa9\xe9</t>",
         Utf8(QStringLiteral("\ufeff<?xml version=\"1.0\" encoding=\"UTF-8\"     ?><t>\u00e9\u00e9</t>")),
         TReading::Utf8, 1, 0, 1, "iso-8859-1"},
        {"an encoding declared in a later instruction is none",
         "<?xml version=\"1.0\"?><?x encoding=\"latin1\"?>\xe9",
         Utf8(QStringLiteral("<?xml version=\"1.0\"?><?x encoding=\"latin1\"?>\u00e9")),
         TReading::Utf8,
         1,
         0,
         1,
         {}},
        {"no declaration, a document type",
         "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\xe9</tv>",
         Utf8(QStringLiteral("<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\u00e9</tv>")),
         TReading::Utf8,
         1,
         0,
         2,
         {}},
        {"windows-1251 is the parser's",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>\xcf\xf0\x96\x81</t>",
         "<?xml version=\"1.0\" encoding=\"windows-1251\"?><t>\xcf\xf0\x96\x81</t>",
         TReading::AsDeclared,
         0,
         0,
         0,
         {}},
        {"ISO-8859-15 is the parser's",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><t>\xa4\x80</t>",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?><t>\xa4\x80</t>",
         TReading::AsDeclared,
         0,
         0,
         0,
         {}},
        {"a UTF-16 byte order mark",
         QByteArray("\xff\xfe<\0t\0>\0\xe9\0<\0/\0t\0>\0", 18),
         QByteArray("\xff\xfe<\0t\0>\0\xe9\0<\0/\0t\0>\0", 18),
         TReading::AsDeclared,
         0,
         0,
         0,
         {}},
        {"UTF-16 without a byte order mark",
         QByteArray("<\0?\0x\0m\0l\0 \0?\0>\0\x92\0", 18),
         QByteArray("<\0?\0x\0m\0l\0 \0?\0>\0\x92\0", 18),
         TReading::AsDeclared,
         0,
         0,
         0,
         {}},
        {"a declaration that does not end in the first bytes is the parser's",
         notClosed,
         notClosed,
         TReading::AsDeclared,
         0,
         0,
         0,
         {}},
        {"an empty file", QByteArray(), QByteArray(), TReading::Utf8, 0, 0, 0, {}},
    };
}

// Blanks after the declaration (or at the beginning), so that what follows comes after the first bytes, which the
// transcoder takes on their own to see the declaration, and reaches it in the pieces of the source.
QByteArray Padded(const QByteArray& bytes)
{
    const QByteArray blanks(1500, ' ');
    const qsizetype end = bytes.startsWith("<?xml") || bytes.startsWith("\xef\xbb\xbf<?xml") ? bytes.indexOf("?>") : -1;
    if (end < 0)
        return blanks + bytes;
    return bytes.left(end + 2) + blanks + bytes.mid(end + 2);
}

TEST(GuideTranscoder, ReadsAlikeWhateverThePiecesAndReads)
{
    for (const TTranscodeCase& c : TranscodeCases()) {
        for (const bool padded : {false, true}) {
            // Blanks would change what the parser is to read as declared.
            if (padded && c.Reading == TReading::AsDeclared)
                continue;
            const QByteArray input = padded ? Padded(c.Input) : c.Input;
            const QByteArray expected = padded ? Padded(c.Expected) : c.Expected;
            for (const int pieceSize : {1, 2, 3, 5, 16, 17, 4000}) {
                for (const int readSize : {1, 2, 3, 17, 19, 64, 4000}) {
                    SCOPED_TRACE(std::string(c.Name) + (padded ? ", padded" : "") + ", pieces of " +
                                 std::to_string(pieceSize) + ", reads of " + std::to_string(readSize));
                    TPieces source{input, pieceSize};
                    TGuideTranscoder transcoder(&TPieces::Pull, &source);
                    const QByteArray out = Transcode(transcoder, readSize);
                    EXPECT_EQ(out.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
                    EXPECT_EQ(transcoder.Reading(), c.Reading);
                    EXPECT_EQ(transcoder.Counted(), c.Counted);
                    EXPECT_EQ(transcoder.LeftOut(), c.LeftOut);
                    EXPECT_EQ(transcoder.FirstLine(), c.FirstLine);
                    EXPECT_EQ(transcoder.ReplacedLabel(), c.Label);
                    EXPECT_EQ(source.At, input.size());
                }
            }
        }
    }
}

// What a plain byte-by-byte reading makes of the bytes: each complete, valid UTF-8 sequence as it is, every other
// byte as its Windows-1252 character, the five undefined ones left out.
QByteArray ReadAsUtf8OrWindows1252(const QByteArray& in, int64_t& counted, qsizetype& first)
{
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    QByteArray out;
    counted = 0;
    first = -1;
    const auto byte = [&in](qsizetype i) { return uint8_t(in.at(i)); };
    for (qsizetype i = 0; i < in.size();) {
        const uint8_t b = byte(i);
        qsizetype length = b < 0x80                 ? 1
                           : b >= 0xC2 && b <= 0xDF ? 2
                           : b >= 0xE0 && b <= 0xEF ? 3
                           : b >= 0xF0 && b <= 0xF4 ? 4
                                                    : 0;
        if (length > 1 && i + length <= in.size()) {
            uint32_t code = b & (0xFF >> (length + 1));
            for (qsizetype k = 1; k < length; ++k) {
                if ((byte(i + k) & 0xC0) != 0x80) {
                    length = 0;
                    break;
                }
                code = code << 6 | (byte(i + k) & 0x3F);
            }
            const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
            if (length != 0 && (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)))
                length = 0;
        } else if (length > 1) {
            length = 0;
        }
        if (length > 0) {
            out += in.mid(i, length);
            i += length;
            continue;
        }
        if (counted++ == 0)
            first = i;
        const char16_t c = b >= 0xA0 ? char16_t(b) : high[b - 0x80];
        if (c != 0)
            out += QString(QChar(c)).toUtf8();
        ++i;
    }
    return out;
}

// Random guides of ASCII, line breaks, valid sequences of every length and stray bytes, in random pieces: the
// transcoder makes of them what a plain reading makes, and its first line is that of the first stray byte.
TEST(GuideTranscoder, RandomBytesReadAsAPlainReadingReadsThem)
{
    std::mt19937 random(20240611);
    const QByteArray pieces[] = {"a",
                                 "<t>",
                                 "\n",
                                 "\r\n",
                                 "        ",
                                 "\xc3\xa9",
                                 "\xe2\x82\xac",
                                 "\xf0\x9f\x98\x80",
                                 "\xe9",
                                 "\x92",
                                 "\x81",
                                 "\xc3",
                                 "\xe2\x82",
                                 "\xf0\x9f",
                                 "\xed\xa0\x80",
                                 "\xc0\xaf",
                                 "\xff",
                                 "abcdefghijklmnopqrstuvwxyz0123456789"};
    for (int round = 0; round < 300; ++round) {
        QByteArray guide;
        const int parts = int(random() % 400);
        const bool clean = round % 4 == 0;
        for (int i = 0; i < parts; ++i) {
            const QByteArray& piece = pieces[random() % (clean ? 8 : std::size(pieces))];
            guide += piece;
        }
        int64_t counted = 0;
        qsizetype first = -1;
        const QByteArray expected = ReadAsUtf8OrWindows1252(guide, counted, first);
        const int64_t firstLine = first < 0 ? 0 : guide.left(first).count('\n') + 1;
        TPieces source{guide, int(1 + random() % 40)};
        TGuideTranscoder transcoder(&TPieces::Pull, &source);
        const int readSize = int(1 + random() % 100);
        SCOPED_TRACE(guide.toHex(' ').toStdString() + " read " + std::to_string(readSize) + " in pieces of " +
                     std::to_string(source.PieceSize));
        EXPECT_EQ(Transcode(transcoder, readSize), expected);
        EXPECT_EQ(transcoder.Counted(), counted);
        EXPECT_EQ(transcoder.FirstLine(), firstLine);
        if (clean) {
            EXPECT_EQ(expected, guide);
        }
    }
}

TEST(GuideTranscoder, WarningSaysWhatWasReadAndWhere)
{
    const struct
    {
        QByteArray Input;
        QString Warning;
    } cases[] = {
        {"<t>\n\xe9</t>",
         "WARNING: g.xml: 1 character that is not UTF-8 was read as Windows-1252, the first on line 2"},
        {"<t>\xe9 \x81\x92\x8d</t>",
         "WARNING: g.xml: 4 characters that are not UTF-8 were read as Windows-1252 (2 of "
         "them, bytes that Windows-1252 does not define, were left out), the first on line 1"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n<t>\xe9\x92\x93\x8f</t>",
         "WARNING: g.xml: 3 characters of Windows-1252 (bytes 0x80 to 0x9F) in a guide declared ISO-8859-1 were read "
         "as Windows-1252 (1 of them, a byte that Windows-1252 does not define, was left out), the first on line 3"},
        {"<?xml version=\"1.0\" encoding=\"latin1\"?><t>\x80</t>",
         "WARNING: g.xml: 1 character of Windows-1252 (bytes 0x80 to 0x9F) in a guide declared latin1 was read as "
         "Windows-1252, the first on line 1"},
        {"<?xml version=\"1.0\" encoding=\"cp1252\"?><t>\x80\n\x81\x8d</t>",
         "WARNING: g.xml: 2 bytes that Windows-1252 does not define were left out, the first on line 2"},
        {"<?xml version=\"1.0\" encoding=\"cp1252\"?><t>\x80\xe9</t>", QString()},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>\xe9\xa0</t>", QString()},
        {"<t>\xc3\xa9\xc2\x92</t>", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input.toStdString());
        TPieces source{c.Input, 4000};
        TGuideTranscoder transcoder(&TPieces::Pull, &source);
        Transcode(transcoder, 4000);
        EXPECT_EQ(transcoder.Warning(QStringLiteral("g.xml")).toStdString(), c.Warning.toStdString());
    }
}

// Long stretches of clean text before the first stray byte, in reads as large as the input gives: every line break
// counts, also where a block holds nothing else.
TEST(GuideTranscoder, FirstLineCountsEveryLineBreakBeforeIt)
{
    QByteArray guide;
    for (int i = 0; i < 5000; ++i)
        guide += "  <title>Line " + QByteArray::number(i) + "</title>\n";
    guide += QByteArray(3000, '\n');
    // Line breaks between characters of four bytes, many to a block of sixteen.
    for (int i = 0; i < 3000; ++i)
        guide += "\n\xf0\x9f\x93\xba";
    guide += "<t>\xc3\xa9 \xe9</t>\n";
    for (const int size : {1, 15, 4000, 1 << 20}) {
        SCOPED_TRACE(size);
        TPieces source{guide, size};
        TGuideTranscoder transcoder(&TPieces::Pull, &source);
        Transcode(transcoder, size);
        EXPECT_EQ(transcoder.Counted(), 1);
        EXPECT_EQ(transcoder.FirstLine(), 11001);
    }
}

// ---- The reading engines ----

struct TEngineSetting
{
    TXMLTVEngine Engine;
    bool Strict;
    bool ReadAhead;

    std::string Label() const
    {
        const char* names[] = {"engine 0", "engine 1", "engine 2"};
        return std::string(names[int(Engine)]) + (Strict ? "" : " lenient") + (ReadAhead ? " reading ahead" : "");
    }
};

const TEngineSetting EngineSettings[] = {
    {TXMLTVEngine::xeIE, true, false},   {TXMLTVEngine::xeEasyXML, true, false}, {TXMLTVEngine::xeEasyXML, true, true},
    {TXMLTVEngine::xeOXml, true, false}, {TXMLTVEngine::xeOXml, false, false},   {TXMLTVEngine::xeOXml, true, true},
    {TXMLTVEngine::xeOXml, false, true},
};

struct TEngineReading
{
    TSaxRecorder Recorder;
    QStringList Warnings;
};

// Reads the file with the engine, with a log of its own: the events and the log's warnings.
TEngineReading ReadWith(const TEngineSetting& setting, const QString& file)
{
    TEngineReading reading;
    StartLog(true);
    auto doc = CreateSaxXMLDocument(setting.Engine, setting.Strict);
    doc->SetReadAhead(setting.ReadAhead);
    reading.Recorder.Bind(*doc);
    doc->SetFileName(file);
    try {
        doc->parseXML();
    } catch (const std::exception& e) {
        reading.Recorder.Events << QStringLiteral("exception:") + QString::fromUtf8(e.what());
    }
    for (const QString& line : LogLines()) {
        const qsizetype at = line.indexOf(QLatin1String("WARNING: "));
        if (at >= 0)
            reading.Warnings << line.mid(at);
    }
    DiscardLog();
    return reading;
}

// Whether any event holds U+FFFD or a C1 control character.
QString FirstBadCharacter(const QStringList& events)
{
    for (const QString& event : events) {
        for (const QChar c : event) {
            if (c == QChar(0xFFFD) || (c.unicode() >= 0x80 && c.unicode() <= 0x9F))
                return QStringLiteral("U+%1 in %2").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(event);
        }
    }
    return {};
}

struct TGuideCase
{
    const char* File;
    QStringList Texts;     // the text events, in order
    QString StartEvent;    // one start event the reading raises (with its attributes)
    QString DeclaredLabel; // what the declaration event says of the encoding; empty: no declaration
    QString Warning;       // after "WARNING: <file name>: "; empty: none
};

const TGuideCase GuideCases[] = {
    {"encoding-latin1-declared-utf8.xml",
     {QStringLiteral("Das Erste"), QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln"),
      QStringLiteral("Caf\u00e9 \u201cSonderausgabe\u201d \u2013 it\u2019s 5 \u20ac")},
     QStringLiteral("start:programme[start=20231212183000 +0100|channel=k\u00f6ln.example]"),
     QStringLiteral("UTF-8"),
     QStringLiteral("10 characters that are not UTF-8 were read as Windows-1252, the first on line 4")},
    {"encoding-cp1252-undeclared.xml",
     {QStringLiteral("\u201eTatort\u201c \u2013 Fr\u00fchst\u00fcck"),
      QStringLiteral("Ein Krimi\u2026 mit \u0160\u0161\u017d\u017e\u0152\u0153\u0178 .")},
     QStringLiteral("start:programme[start=20231212183000 +0100|channel=eins.example]"),
     QString(),
     QStringLiteral("18 characters that are not UTF-8 were read as Windows-1252 (5 of them, bytes that Windows-1252 "
                    "does not define, were left out), the first on line 3")},
    {"encoding-cp1252-declared-latin1.xml",
     {QStringLiteral("Caf\u00e9 \u00e0 Paris"),
      QStringLiteral("\u201cLes Mis\u00e9rables\u201d \u2013 l\u2019h\u00f4tel \u20ac ")},
     QStringLiteral("start:programme[start=20231212183000 +0100|channel=un.example]"),
     QStringLiteral("ISO-8859-1"),
     QStringLiteral("6 characters of Windows-1252 (bytes 0x80 to 0x9F) in a guide declared ISO-8859-1 were read as "
                    "Windows-1252 (1 of them, a byte that Windows-1252 does not define, was left out), the first on "
                    "line 5")},
    {"encoding-utf8-clean.xml",
     {QStringLiteral("\u201eTatort\u201c \u2013 Fr\u00fchst\u00fcck f\u00fcr \u00e9l\u00e8ves"),
      QStringLiteral("It\u2019s \u201cnew\u201d: 5 \u20ac, \u041f\u0440\u0438\u0432\u0435\u0442, \u65b0\u95fb, "
                     "\U0001F4FA.")},
     QStringLiteral("start:programme[start=20231212183000 +0100|channel=m\u00fcnchen.example]"),
     QStringLiteral("UTF-8"),
     QString()},
    {"encoding-iso8859-15.xml",
     {QStringLiteral("Prix: 5 \u20ac, \u0160\u0161 \u0152\u0153\u0178, caf\u00e9")},
     QStringLiteral("start:programme[start=20231212183000 +0100|channel=un.example]"),
     QStringLiteral("ISO-8859-15"),
     QString()},
    {"encoding-windows-1251.xml",
     {QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u2013 \u043c\u0438\u0440")},
     QStringLiteral("start:programme[start=20231212183000 +0100|channel=odin.example]"),
     QStringLiteral("windows-1251"),
     QString()},
    {"encoding-utf16le.xml",
     {QStringLiteral("Gr\u00fc\u00dfe \u2013 \u20ac")},
     QStringLiteral("start:programme[start=20231212183000 +0100|channel=eins.example]"),
     QStringLiteral("UTF-16"),
     QString()},
};

// The declaration event's data: "version=... encoding=..." as written, or as lines (engine 2).
QString DeclaredEncoding(const TSaxRecorder& recorder)
{
    const QStringList pis = recorder.WithPrefix(QStringLiteral("pi:xml|"));
    if (pis.isEmpty())
        return {};
    QString data = pis.first().mid(7);
    const qsizetype at = data.indexOf(QLatin1String("encoding="));
    if (at < 0)
        return {};
    data = data.mid(at + 9);
    if (data.startsWith(u'"'))
        return data.mid(1, data.indexOf(u'"', 1) - 1);
    return data.left(data.indexOf(u'\r'));
}

// Every fixture with every engine setting, plain, gzip (two members) and xz: the texts as meant, no U+FFFD or C1
// control character anywhere, one warning with the count and the first line, or none.
TEST(GuideEncodings, EveryEngineReadsEveryGuideAsMeant)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const TGuideCase& guide : GuideCases) {
        const QByteArray bytes = FileBytes(Fixture(guide.File));
        ASSERT_FALSE(bytes.isEmpty()) << guide.File;
        const QString gz = dir.filePath(QString::fromLatin1(guide.File) + QStringLiteral(".gz"));
        const QString xz = dir.filePath(QString::fromLatin1(guide.File) + QStringLiteral(".xz"));
        ASSERT_TRUE(WriteGzipOfTwoMembers(gz, bytes, bytes.size() / 2));
        ASSERT_TRUE(WriteXzOfTwoStreams(xz, bytes, bytes.size() / 3));
        for (const QString& file : {Fixture(guide.File), gz, xz}) {
            for (const TEngineSetting& setting : EngineSettings) {
                SCOPED_TRACE(QFileInfo(file).fileName().toStdString() + ", " + setting.Label());
                const TEngineReading reading = ReadWith(setting, file);
                const TSaxRecorder& r = reading.Recorder;
                EXPECT_TRUE(r.WithPrefix(QStringLiteral("fatal")).isEmpty()) << r.All().toStdString();
                EXPECT_TRUE(r.WithPrefix(QStringLiteral("error")).isEmpty()) << r.All().toStdString();
                EXPECT_TRUE(r.WithPrefix(QStringLiteral("warning")).isEmpty()) << r.All().toStdString();
                EXPECT_TRUE(r.WithPrefix(QStringLiteral("exception")).isEmpty()) << r.All().toStdString();
                ASSERT_FALSE(r.Events.isEmpty());
                EXPECT_EQ(r.Events.last(), QStringLiteral("enddoc"));
                QStringList texts = r.WithPrefix(QStringLiteral("text:"));
                for (QString& text : texts)
                    text.remove(0, 5);
                EXPECT_EQ(texts, guide.Texts);
                EXPECT_TRUE(r.Events.contains(guide.StartEvent)) << r.All().toStdString();
                EXPECT_EQ(FirstBadCharacter(r.Events), QString());
                EXPECT_EQ(DeclaredEncoding(r), guide.DeclaredLabel);
                QStringList warnings;
                if (!guide.Warning.isEmpty())
                    warnings << QStringLiteral("WARNING: ") + QFileInfo(file).fileName() + QStringLiteral(": ") +
                                    guide.Warning;
                EXPECT_EQ(reading.Warnings, warnings);
            }
        }
    }
}

// The sizes by which the bytes reach the parser: libxml2 asks its input for 4000 bytes at a time, the input takes
// the first 1024 bytes on their own (to see the declaration), reads a plain file in chunks of 256 KiB and inflates
// ahead on a second thread (engine 2) in blocks of 1 MiB. A sample of valid sequences of two, three and four
// bytes with stray bytes between them is placed across each of these borders, at every offset.
TEST(GuideEncodings, SequencesAcrossBlockBordersReadWhole)
{
    constexpr qsizetype ParserRead = 4000;
    constexpr qsizetype Head = 1024;
    const qsizetype borders[] = {Head + ParserRead, 256 * 1024, 1024 * 1024};
    const QByteArray sample = "\xc3\xa9\x92\xe2\x82\xac\xf0\x9f\x98\x80\xe9\x81Z";
    const QString sampleText = QStringLiteral("\u00e9\u2019\u20ac\U0001F600\u00e9Z");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (qsizetype shift = 0; shift < sample.size(); ++shift) {
        QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
        for (const qsizetype border : borders) {
            const QByteArray start = "<programme start=\"20231212183000 +0100\" channel=\"c\"><title>";
            // Blanks between elements bring the sample's first byte to shift bytes before the border.
            guide += QByteArray(border - shift - guide.size() - start.size(), ' ');
            guide += start + sample + "</title></programme>\n";
        }
        guide += "</tv>\n";
        const QString plain = dir.filePath(QStringLiteral("border-%1.xml").arg(shift));
        const QString gz = plain + QStringLiteral(".gz");
        ASSERT_TRUE(WriteBytes(plain, guide));
        ASSERT_TRUE(WriteGzipOfTwoMembers(gz, guide, guide.size() - 10));
        for (const QString& file : {plain, gz}) {
            for (const TEngineSetting& setting : EngineSettings) {
                SCOPED_TRACE(QFileInfo(file).fileName().toStdString() + ", " + setting.Label());
                const TEngineReading reading = ReadWith(setting, file);
                EXPECT_EQ(reading.Recorder.WithPrefix(QStringLiteral("text:")),
                          QStringList({QStringLiteral("text:") + sampleText, QStringLiteral("text:") + sampleText,
                                       QStringLiteral("text:") + sampleText}));
                EXPECT_EQ(reading.Recorder.Events.last(), QStringLiteral("enddoc"));
                EXPECT_EQ(reading.Warnings,
                          QStringList(QStringLiteral("WARNING: %1: 9 characters that are not UTF-8 were read as "
                                                     "Windows-1252 (3 of them, bytes that Windows-1252 does not "
                                                     "define, were left out), the first on line 3")
                                          .arg(QFileInfo(file).fileName())));
            }
        }
    }
}

// The parser is shown "UTF-8" for the label and the text as UTF-8: a guide read as Windows-1252 that fails is
// reported at the line and column of the same guide written in UTF-8, and the warning counts what was read.
TEST(GuideEncodings, GuideReadAsWindows1252FailsWhereItsUtf8TwinFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("broken.xml"));
    const QString twin = dir.filePath(QStringLiteral("broken-utf8.xml"));
    ASSERT_TRUE(WriteBytes(file, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv>\n<t>\x93x\x94</t>\n"
                                 "<t>\xe9\x96</u>\n</tv>\n"));
    ASSERT_TRUE(WriteBytes(twin, Utf8(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><tv>\n<t>\u201cx\u201d"
                                                     "</t>\n<t>\u00e9\u2013</u>\n</tv>\n"))));
    // The events but the declaration's (which names the encoding), with the twin's name for the file.
    const auto events = [&](const TEngineReading& reading) {
        QStringList events;
        for (const QString& event : reading.Recorder.Events) {
            if (!event.startsWith(QLatin1String("pi:")))
                events << QString(event).replace(file, twin);
        }
        return events.join(u'\n').toStdString();
    };
    for (const TEngineSetting& setting : EngineSettings) {
        SCOPED_TRACE(setting.Label());
        const TEngineReading reading = ReadWith(setting, file);
        const TEngineReading expected = ReadWith(setting, twin);
        if (setting.Strict) {
            const QStringList failures = expected.Recorder.WithPrefix(QStringLiteral("fatal:")) +
                                         expected.Recorder.WithPrefix(QStringLiteral("exception:"));
            ASSERT_FALSE(failures.isEmpty()) << expected.Recorder.All().toStdString();
            const QString third =
                setting.Engine == TXMLTVEngine::xeIE ? QStringLiteral("Line: 3,") : QStringLiteral("fatal:3,");
            EXPECT_TRUE(failures.first().contains(third)) << failures.first().toStdString();
        }
        EXPECT_EQ(events(reading), events(expected));
        EXPECT_EQ(expected.Warnings, QStringList());
        EXPECT_EQ(reading.Warnings,
                  QStringList(QStringLiteral("WARNING: broken.xml: 3 characters of Windows-1252 (bytes 0x80 to 0x9F) "
                                             "in a guide declared ISO-8859-1 were read as Windows-1252, the first on "
                                             "line 2")));
    }
}

// A clean guide read through the input: the same bytes, and the progress counts the file's bytes.
TEST(GuideEncodings, CleanGuideReachesTheParserByteForByte)
{
    for (const char* name : {"encoding-utf8-clean.xml", "basic.xml", "encoding-windows-1251.xml"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = FileBytes(Fixture(name));
        std::atomic<int64_t> progress{-1};
        QByteArray read;
        {
            TXMLInput input(Fixture(name), false, &progress);
            char buffer[4000];
            for (int n; (n = input.Read(buffer, int(sizeof buffer))) > 0;)
                read.append(buffer, n);
            EXPECT_EQ(input.ReplacedEncodingLabel(), nullptr);
        }
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(progress.load(), bytes.size());
    }
}

} // namespace

namespace {

// The line of a text found in a guide: across the reads of the input, in a compressed copy, and 0 when absent.
TEST(GuideEncodings, LineOfFirstFindsTheTextAcrossReadsAndInCompressedCopies)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray guide = "<?xml version=\"1.0\"?>\n<tv>\n";
    // Lines of 100 bytes, so that the text stands across the first read of 64 KiB.
    while (guide.size() < 65536 - 50)
        guide += QByteArray(99, ' ') + '\n';
    const int64_t line = guide.count('\n') + 1;
    guide += QByteArray(40, ' ') + "<programme start=\"20301201060000 IST\"/>\n</tv>\n";
    const QString plain = dir.filePath(QStringLiteral("guide.xml"));
    const QString gz = dir.filePath(QStringLiteral("guide.xml.gz"));
    ASSERT_TRUE(WriteBytes(plain, guide));
    ASSERT_TRUE(WriteGzipOfTwoMembers(gz, guide, guide.size() / 3));
    for (const QString& file : {plain, gz}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(LineOfFirst(file, "20301201060000 IST"), line);
        EXPECT_EQ(LineOfFirst(file, "<?xml"), 1);
        EXPECT_EQ(LineOfFirst(file, "20301201060000 CET"), 0);
    }
    EXPECT_EQ(LineOfFirst(dir.filePath(QStringLiteral("none.xml")), "x"), 0);
}

} // namespace
