#include "jobs/UGuideCheck.h"

#include <QByteArrayView>

namespace {

constexpr QByteArrayView ProgrammeTag("<programme");

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The position after the prolog (declaration, comments, processing instructions, document type, blanks), or -1
// when the head ends inside it.
qsizetype AfterProlog(const QByteArray& head)
{
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (at < head.size() && IsBlank(head.at(at)))
            ++at;
        if (at >= head.size())
            return -1;
        const QByteArrayView rest = QByteArrayView(head).sliced(at);
        QByteArrayView close;
        if (rest.startsWith("<?"))
            close = "?>";
        else if (rest.startsWith("<!--"))
            close = "-->";
        else if (rest.startsWith("<!"))
            close = ">"; // a document type; an internal subset with ">" inside is rare enough in guides
        else
            return at;
        const qsizetype end = head.indexOf(close, at + 2);
        if (end < 0)
            return -1;
        at = end + close.size();
    }
}

// What the body begins with, for the reason: its first characters, printable.
QString Beginning(const QByteArray& head, qsizetype at)
{
    QByteArray shown = head.mid(at, 40);
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = ' ';
    }
    return QString::fromLatin1(shown.simplified());
}

} // namespace

void TGuideCheck::Feed(const char* data, int64_t size)
{
    if (size <= 0)
        return;
    if (FHead.size() < HeadBytes)
        FHead.append(data, qMin<int64_t>(size, HeadBytes - FHead.size()));
    // Tags split between two pieces are found in the last bytes of the one joined to the first bytes of the next.
    const QByteArrayView piece(data, size);
    const qsizetype keep = ProgrammeTag.size() - 1;
    if (!FTail.isEmpty()) {
        const QByteArray joined = FTail + piece.first(qMin<qsizetype>(piece.size(), keep)).toByteArray();
        for (qsizetype at = joined.indexOf(ProgrammeTag); at >= 0 && at < FTail.size();
             at = joined.indexOf(ProgrammeTag, at + 1))
            ++FProgrammeTags;
    }
    for (qsizetype at = piece.indexOf(ProgrammeTag); at >= 0; at = piece.indexOf(ProgrammeTag, at + 1))
        ++FProgrammeTags;
    FTail = QByteArray(FTail + piece.last(qMin<qsizetype>(piece.size(), keep)).toByteArray()).right(keep);
}

QString TGuideCheck::NotAGuideReason() const
{
    if (FHead.startsWith("\x1F\x8B") || FHead.startsWith("\xFD"
                                                         "7zXZ"))
        return QString();
    const qsizetype at = AfterProlog(FHead);
    if (at < 0)
        return QStringLiteral("the download holds no element: it is not an XMLTV guide");
    const QByteArrayView root = QByteArrayView(FHead).sliced(at);
    const bool tv =
        root.startsWith("<tv") && root.size() > 3 && (IsBlank(root.at(3)) || root.at(3) == '>' || root.at(3) == '/');
    if (!tv)
        return QStringLiteral("the download is not an XMLTV guide: it begins with \"%1\"").arg(Beginning(FHead, at));
    if (FProgrammeTags == 0)
        return QStringLiteral("the downloaded guide holds no programme");
    return QString();
}
