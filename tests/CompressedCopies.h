#pragma once
// Gzip and xz copies of test guides, written as grabbers and "cat a.gz b.gz" or "cat a.xz b.xz" write them.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <lzma.h>
#include <zlib.h>

inline bool WriteBytes(const QString& file, const QByteArray& data)
{
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}

// Two gzip members, of the bytes before the cut and from it.
inline bool WriteGzipOfTwoMembers(const QString& file, const QByteArray& data, qsizetype cut)
{
    const char* modes[] = {"wb", "ab"};
    const QByteArray parts[] = {data.left(cut), data.mid(cut)};
    for (int i = 0; i < 2; ++i) {
        gzFile zip = gzopen(file.toLocal8Bit().constData(), modes[i]);
        if (zip == nullptr)
            return false;
        const bool written = parts[i].isEmpty() || gzwrite(zip, parts[i].constData(), unsigned(parts[i].size())) > 0;
        if (gzclose(zip) != Z_OK || !written)
            return false;
    }
    return true;
}

// One xz stream of the bytes; empty when liblzma fails.
inline QByteArray XzStream(const QByteArray& data)
{
    QByteArray stream(qsizetype(lzma_stream_buffer_bound(size_t(data.size()))), Qt::Uninitialized);
    size_t written = 0;
    if (lzma_easy_buffer_encode(LZMA_PRESET_DEFAULT, LZMA_CHECK_CRC64, nullptr,
                                reinterpret_cast<const uint8_t*>(data.constData()), size_t(data.size()),
                                reinterpret_cast<uint8_t*>(stream.data()), &written, size_t(stream.size())) != LZMA_OK)
        return {};
    return stream.left(qsizetype(written));
}

// Two xz streams, of the bytes before the cut and from it.
inline QByteArray XzOfTwoStreams(const QByteArray& data, qsizetype cut)
{
    const QByteArray first = XzStream(data.left(cut));
    const QByteArray second = XzStream(data.mid(cut));
    return first.isEmpty() || second.isEmpty() ? QByteArray() : first + second;
}

inline bool WriteXzOfTwoStreams(const QString& file, const QByteArray& data, qsizetype cut)
{
    const QByteArray xz = XzOfTwoStreams(data, cut);
    return !xz.isEmpty() && WriteBytes(file, xz);
}
