#pragma once

#include <QByteArrayView>
#include <QString>

// The strict check both stand-ins make of an "epg" upload document: the exact header for its encoding, only
// programme elements with their three attributes and their nine children in order, numbers where numbers
// belong, text escaped exactly as the program escapes it, nothing between the pieces, and "</epg>" at the very
// end.
struct TEPGDocumentSummary
{
    int Programmes = 0;
    QString FirstStart;
    QString LastStart;
};

// encodingName is "UTF-8" (media server) or "UTF-16" (DVBViewer). False with the reason when the document
// is not one the program may send.
bool CheckEPGDocument(const QString& document, const QString& encodingName, TEPGDocumentSummary* summary,
                      QString* error);

// The same check of a UTF-8 document on its bytes as they arrive, without decoding them first; bytes that are
// not well-formed UTF-8 are refused like any other fault.
bool CheckEPGDocumentUtf8(QByteArrayView document, TEPGDocumentSummary* summary, QString* error);
