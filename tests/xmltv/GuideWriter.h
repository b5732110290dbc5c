#pragma once

// Writes large guides at run time, piece by piece, plain or gzip-compressed, so that a guide of gigabytes
// costs a test neither memory nor room in the repository.

#include <QByteArray>
#include <QString>

#include <zlib.h>

#include <cstdio>

class TGuideWriter
{
public:
    TGuideWriter(const QString& fileName, bool gzip)
    {
        const QByteArray name = fileName.toLocal8Bit();
        if (gzip)
            FGzip = gzopen(name.constData(), "wb6");
        else
            FPlain = std::fopen(name.constData(), "wb");
        FOk = FGzip != nullptr || FPlain != nullptr;
    }
    ~TGuideWriter() { Close(); }
    TGuideWriter(const TGuideWriter&) = delete;
    TGuideWriter& operator=(const TGuideWriter&) = delete;

    void Write(const char* data, qint64 size)
    {
        if (!FOk || size == 0)
            return;
        if (FGzip != nullptr)
            FOk = gzwrite(FGzip, data, unsigned(size)) == int(size);
        else
            FOk = std::fwrite(data, 1, size_t(size), FPlain) == size_t(size);
        FWritten += size;
    }
    void Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }
    // Writes unit copies times, a megabyte at a time.
    void Repeat(const QByteArray& unit, qint64 copies)
    {
        const qint64 perBlock = qMax<qint64>(1, (1 << 20) / unit.size());
        const QByteArray block = unit.repeated(perBlock);
        for (; copies >= perBlock; copies -= perBlock)
            Write(block);
        Write(unit.repeated(copies));
    }
    // Whether everything was written.
    bool Close()
    {
        if (FGzip != nullptr)
            FOk = gzclose(FGzip) == Z_OK && FOk;
        if (FPlain != nullptr)
            FOk = std::fclose(FPlain) == 0 && FOk;
        FGzip = nullptr;
        FPlain = nullptr;
        return FOk;
    }
    // The bytes of XML written (before compression).
    qint64 Written() const { return FWritten; }

private:
    gzFile FGzip = nullptr;
    std::FILE* FPlain = nullptr;
    bool FOk = false;
    qint64 FWritten = 0;
};
