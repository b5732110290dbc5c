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

// An xz stream of the data whose block header asks for the largest dictionary the format knows (4 GiB), as a
// damaged or hostile file may: the data itself still decodes with any dictionary.
inline QByteArray XzStreamAskingForHugeDictionary(const QByteArray& data)
{
    QByteArray xz = XzStream(data);
    constexpr qsizetype HeaderAt = 12; // after the stream header
    if (xz.size() < HeaderAt + 8)
        return {};
    const auto byte = [&xz](qsizetype i) { return uint8_t(xz.at(i)); };
    const qsizetype headerSize = (qsizetype(byte(HeaderAt)) + 1) * 4;
    qsizetype at = HeaderAt + 2;
    const auto skipNumber = [&] {
        while (byte(at++) & 0x80) {
        }
    };
    if (byte(HeaderAt + 1) & 0x40) // compressed size present
        skipNumber();
    if (byte(HeaderAt + 1) & 0x80) // uncompressed size present
        skipNumber();
    // One filter: LZMA2 (0x21) with one byte of properties, the dictionary size.
    if (byte(at) != 0x21 || byte(at + 1) != 1)
        return {};
    xz[at + 2] = char(40);
    const uint32_t crc = lzma_crc32(reinterpret_cast<const uint8_t*>(xz.constData()) + HeaderAt,
                                    size_t(headerSize - 4), 0);
    for (int i = 0; i < 4; ++i)
        xz[HeaderAt + headerSize - 4 + i] = char((crc >> (8 * i)) & 0xFF);
    return xz;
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
