#pragma once

#include <QString>
#include <QStringDecoder>

// UTF-8 to QString conversion into strings whose memory is reused from one element to the next: the
// engines call these for every name, attribute and text, so they must not allocate once warm.
inline QChar* AppendUtf8Raw(QString& target, const char* data, qsizetype size)
{
    thread_local QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const qsizetype old = target.size();
    // UTF-8 never needs more UTF-16 units than it has bytes.
    target.resize(old + size);
    QChar* end = decoder.appendToBuffer(target.data() + old, QByteArrayView(data, size));
    return end;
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
