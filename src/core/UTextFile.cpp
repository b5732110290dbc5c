/*
 * Reads whole text files and writes them back atomically. ReadTextFile drops a UTF-8 byte-order
 * mark and decodes the rest. SplitTextLines accepts CR LF, LF or CR as a line end. WriteTextFile
 * adds the mark and CR LF endings, then hands the bytes to WriteFileAtomically, where QSaveFile
 * replaces the target only on commit.
 */
#include "core/UTextFile.h"

#include "core/UGlobals.h"

#include <QFile>
#include <QSaveFile>

QString ReadTextFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    // Without this, the first line would start with U+FEFF.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR followed by LF counts as one break, so "a\r\n\r\nb" gives "a", "", "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Text ending in a line break adds no empty last line; text without a final break keeps its
    // last line.
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

void WriteTextFile(const QString& fileName, const QStringList& lines, QFileDevice::Permissions permissions)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    WriteFileAtomically(fileName, bytes, permissions);
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes, QFileDevice::Permissions permissions)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFileError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()));
    // Empty permissions, the default, leave QSaveFile's own permissions in place.
    if (permissions != QFileDevice::Permissions())
        file.setPermissions(permissions);
    // Flushed before the commit: a failing commit no longer knows why the data did not get out (a full disk).
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
    // The commit puts the new file in place of the target. On any earlier throw the destructor
    // discards the temporary file and the old file stays as it was.
    if (!file.commit())
        throw EFileError(QStringLiteral("Cannot write file \"%1\". %2").arg(fileName, file.errorString()));
}
