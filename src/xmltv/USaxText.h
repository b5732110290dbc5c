#pragma once

#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <cstring>

// UTF-8 to QString conversion into strings whose memory is reused from one element to the next: the
// engines call these for every name, attribute and text, so they must not allocate once warm.
inline QChar* AppendUtf8Raw(QString& target, const char* data, qsizetype size)
{
    thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype old = target.size();
    // UTF-8 never needs more UTF-16 units than it has bytes.
    target.resize(old + size);
    char16_t* out = reinterpret_cast<char16_t*>(target.data() + old);
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    // XMLTV text is mostly ASCII: widen it directly, eight bytes at a time, and hand the rest to Qt.
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, in + i, 8);
        if (word & 0x8080808080808080ULL)
            break;
        for (int k = 0; k < 8; ++k)
            out[i + k] = in[i + k];
    }
    for (; i < size && in[i] < 0x80; ++i)
        out[i] = in[i];
    if (i == size)
        return reinterpret_cast<QChar*>(out + size);
    return decoder.appendToBuffer(reinterpret_cast<QChar*>(out + i), QByteArrayView(data + i, size - i));
}

inline void AppendUtf8(QString& target, const char* data, qsizetype size)
{
    QChar* end = AppendUtf8Raw(target, data, size);
    target.truncate(end - target.constData());
}

inline void AssignUtf8(QString& target, const char* data, qsizetype size)
{
    target.truncate(0);
    AppendUtf8(target, data, size);
}
