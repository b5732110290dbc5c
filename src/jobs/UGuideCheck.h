#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Whether a downloaded body is an XMLTV guide, judged as it arrives: a server that answers with an error page, a
// login page or JSON under status 200 must not replace the guide of the last good download.
class TGuideCheck final
{
public:
    void Feed(const char* data, int64_t size);
    // Empty when the body looks like a guide: it begins (after a byte-order mark, blanks, the XML declaration,
    // comments and a document type) with the element "tv" and holds at least one "<programme". A compressed body
    // (gzip or xz) is taken as it is. Otherwise why it is not a guide, in words.
    QString NotAGuideReason() const;

    // The start of the body kept for the judgement.
    static constexpr qsizetype HeadBytes = 8192;

private:
    QByteArray FHead;
    QByteArray FTail; // the last bytes of the body so far, for a tag split between two pieces
    int64_t FProgrammeTags = 0;
};
