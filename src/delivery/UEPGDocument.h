#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>

// One programme element of the upload document, as the import prepares it for one pairing.
struct TEPGProgramme
{
    QString Start; // XMLTV time texts, written as they stand
    QString Stop;
    int64_t Channel = 0;
    QString Title;
    QString Event;
    QString Description;
    int32_t CharSet = 255;
    int32_t Content = 0;
    uint32_t Icons = 0;
    QString IconUrl;
    QString ReviewUrl;
    QString ReviewText;
};

// The same element with its texts seen where they are kept, so that the import writes a programme without
// copying its texts first.
struct TEPGProgrammeView
{
    QStringView Start;
    QStringView Stop;
    int64_t Channel = 0;
    QStringView Title;
    QStringView Event;
    QStringView Description;
    int32_t CharSet = 255;
    int32_t Content = 0;
    uint32_t Icons = 0;
    QStringView IconUrl;
    QStringView ReviewUrl;
    QStringView ReviewText;
};

// Where a programme element stands in an upload document: in the document of that serial, at offset (characters
// or bytes).
struct TProgrammePlace
{
    uint32_t Serial = 0;
    qsizetype Offset = -1;
};

enum class TDocumentEncoding { deUtf8, deUtf16 };

// The "epg" document of one chunk: the header, the programme elements, and "</epg>" when it is finished.
// A UTF-8 document is written as UTF-8 bytes straight away, a UTF-16 one as a QString. The buffer keeps its
// capacity from chunk to chunk, so a long import allocates it once.
class TEPGDocument
{
public:
    explicit TEPGDocument(TDocumentEncoding encoding = TDocumentEncoding::deUtf8);

    // Empties the document and writes the header.
    void Start();
    void Append(const TEPGProgramme& programme);
    // Returns where the programme element stands, for ReplaceStop.
    TProgrammePlace Append(const TEPGProgrammeView& programme);
    // Writes stop as the stop time of the programme element at place, a place of this document (same Serial)
    // while it is still being written or waits to be sent. The import writes its times in one normalised form, so
    // a stop is replaced by a text of its own length: a text of another length is refused (false), as it would
    // move every place after it.
    bool ReplaceStop(const TProgrammePlace& place, QStringView stop);
    // The start time of the programme element at place, as written.
    QString StartOf(const TProgrammePlace& place) const;
    // Closes the document; Text() then holds the whole chunk.
    void Finish();
    void Clear();

    // The document as text, whatever its encoding.
    QString Text() const;
    // The finished document, for a destination to take over (see TEPGDestination::SendChunk); Start begins the
    // next chunk in whatever it leaves. TextToSend is the UTF-16 document's, Utf8ToSend the UTF-8 document's.
    QString& TextToSend() { return FText; }
    QByteArray& Utf8ToSend() { return FBytes; }
    int32_t ItemsBuffered() const { return FItems; }
    // Counts the documents begun (Start), so that a place is known for the document it belongs to.
    uint32_t Serial() const { return FSerial; }
    TDocumentEncoding Encoding() const { return FEncoding; }

private:
    bool IsUtf8() const { return FEncoding == TDocumentEncoding::deUtf8; }
    void AppendLatin1(const char* text);

    TDocumentEncoding FEncoding;
    QString FText;
    QByteArray FBytes;
    int32_t FItems = 0;
    uint32_t FSerial = 0;
};

// Appends text with the document's escaping: codes 1 to 31 as decimal character references, the five XML
// specials as entities, code 0 dropped.
void AppendEscaped(QString& out, const QString& text);
QString EscapeEPGText(const QString& text);
// The same escaping, written as UTF-8: the bytes of EscapeEPGText(text).toUtf8().
void AppendEscapedUtf8(QByteArray& out, QStringView text);
