#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// The bytes of an XML file as the reading engines see them: the file itself, or, when the file begins with
// the gzip or the xz magic bytes (whatever its name), its decompressed content (several gzip members or xz
// streams follow one another as the gzip and xz tools have them).
class TXMLInput final
{
public:
    // Raises EFileError when the file cannot be opened. decodeAhead decompresses a compressed file on a
    // second thread while the caller parses. bytesRead, when given, is set to 0 and then counts the bytes taken
    // from the file (for progress; written by whichever thread reads the file).
    TXMLInput(const QString& fileName, bool decodeAhead, std::atomic<int64_t>* bytesRead = nullptr);
    ~TXMLInput();
    TXMLInput(const TXMLInput&) = delete;
    TXMLInput& operator=(const TXMLInput&) = delete;

    bool IsCompressed() const;
    // Copies up to size bytes into buffer; 0 at the end. A read or decompression error also returns 0 and is kept
    // in ErrorText; the caller checks Failed after its reading.
    int Read(char* buffer, int size) noexcept;
    bool Failed() const;
    QString ErrorText() const;
    // Raises EFileError with ErrorText when reading failed.
    void CheckError() const;

    class TSource;

private:
    std::unique_ptr<TSource> FSource;
};

inline constexpr unsigned char GzipMagic1 = 0x1f;
inline constexpr unsigned char GzipMagic2 = 0x8b;
inline constexpr unsigned char XzMagic[] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
