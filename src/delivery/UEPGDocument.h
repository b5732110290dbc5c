#pragma once

#include <QByteArray>
#include <QString>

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

enum class TDocumentEncoding { deUtf8, deUtf16 };

// The "epg" document of one chunk: the header, the programme elements, and "</epg>" when it is finished.
// The buffer keeps its capacity from chunk to chunk, so a long import allocates it once.
class TEPGDocument
{
public:
    explicit TEPGDocument(TDocumentEncoding encoding = TDocumentEncoding::deUtf8);

    // Empties the document and writes the header.
    void Start();
    void Append(const TEPGProgramme& programme);
    // Closes the document; Text() then holds the whole chunk.
    void Finish();
    void Clear();

    const QString& Text() const { return FText; }
    // The finished text, for a destination to take over (see TEPGDestination::SendChunk); Start begins the next
    // chunk in whatever it leaves.
    QString& TextToSend() { return FText; }
    int32_t ItemsBuffered() const { return FItems; }
    TDocumentEncoding Encoding() const { return FEncoding; }

private:
    TDocumentEncoding FEncoding;
    QString FText;
    int32_t FItems = 0;
};

// Appends text with the document's escaping: codes 1 to 31 as decimal character references, the five XML
// specials as entities, code 0 dropped.
void AppendEscaped(QString& out, const QString& text);
QString EscapeEPGText(const QString& text);
