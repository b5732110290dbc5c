/*
 * Frames JSON messages for the DVBViewer socket as a 4-byte big-endian length followed by compact
 * JSON, and takes complete frames back off a receive buffer. It also names the socket and carries
 * documents as base64 of little-endian UTF-16.
 */
#include "delivery/UDVBViewerProtocol.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStandardPaths>
#include <QtEndian>

QString DVBViewerSocketName()
{
    // Falls back to the temporary folder when the platform gives no runtime folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QLatin1Char('/') + QLatin1String(DVBViewerClassID);
}

QByteArray EncodeDVBViewerFrame(const QJsonObject& message)
{
    const QByteArray json = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(4, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(json.size()), frame.data());
    return frame + json;
}

TFrameResult TakeDVBViewerFrame(QByteArray& buffer, QJsonObject* message, QString* error)
{
    if (buffer.size() < 4)
        return TFrameResult::frIncomplete;
    // Read as unsigned 32-bit, so the length is never negative; an oversized length is rejected
    // before its bytes are awaited.
    const qint64 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > DVBViewerMaxFrameSize) {
        *error = QStringLiteral("message of %1 bytes is too large").arg(length);
        return TFrameResult::frBroken;
    }
    if (buffer.size() < 4 + length)
        return TFrameResult::frIncomplete;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(4, length), &parseError);
    // The frame is removed even when it turns out broken, so the buffer always starts at the next
    // length prefix.
    buffer.remove(0, 4 + length);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("message is no JSON object");
        return TFrameResult::frBroken;
    }
    *message = document.object();
    return TFrameResult::frMessage;
}

QByteArray EncodeUtf16Document(const QString& document)
{
    // For example, "AB" becomes the bytes 41 00 42 00 before base64.
    QByteArray bytes(document.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(document.utf16(), document.size(), bytes.data());
    return bytes.toBase64();
}

bool DecodeUtf16Document(const QByteArray& base64, QString* document)
{
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    // Invalid base64 or an odd byte count returns false and leaves *document as it was.
    if (!decoded || decoded.decoded.size() % 2 != 0)
        return false;
    const QByteArray& bytes = decoded.decoded;
    QString text(bytes.size() / 2, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(bytes.constData(), text.size(), text.data());
    *document = text;
    return true;
}
