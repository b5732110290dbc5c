#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class TGuideTranscoder;

// The bytes of an XML file as the reading engines see them: the file itself, or, when the file begins with
// the gzip or the xz magic bytes (whatever its name), its decompressed content (several gzip members or xz
// streams follow one another as the gzip and xz tools have them). A guide in UTF-8 with bytes that are not, or
// declared in a label of ISO-8859-1 or Windows-1252, reaches the parser as UTF-8 read as Windows-1252 (see
// TGuideTranscoder).
class TXMLInput final
{
public:
    // Raises EFileError when the file cannot be opened. decodeAhead decompresses a compressed file on a
    // second thread while the caller parses. bytesRead, when given, is set to 0 and then counts the bytes taken
    // from the file (for progress; written by whichever thread reads the file).
    TXMLInput(const QString& fileName, bool decodeAhead, std::atomic<int64_t>* bytesRead = nullptr);
    // Logs the one warning of the file when bytes were read as Windows-1252 against what it says of itself
    // (LogMessage). The engines close their input on the thread that called parseXML once the parsing thread of a
    // reading ahead has ended, so the line comes after the reading's events, with the counts of the whole reading.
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
    // The encoding label of the file's declaration when the parser was shown "UTF-8" in its place, the file being
    // read as Windows-1252 into UTF-8 here; else nullptr. Known once the first bytes have been read.
    const char* ReplacedEncodingLabel() const;
    // A second reading of a file: its warning was given by the first.
    void DropWarning() { FWarn = false; }

    class TSource;

private:
    std::unique_ptr<TSource> FSource;
    std::unique_ptr<TGuideTranscoder> FTranscoder;
    QString FFileName;
    bool FWarn = true;
};

// The line (from 1) of the first occurrence of text in the file as the engines read it; 0 when it is not there or
// the file cannot be read. For a message about a spot that a reading met: a second pass over the file.
int64_t LineOfFirst(const QString& fileName, const QByteArray& text);

inline constexpr unsigned char GzipMagic1 = 0x1f;
inline constexpr unsigned char GzipMagic2 = 0x8b;
inline constexpr unsigned char XzMagic[] = {0xfd, '7', 'z', 'X', 'Z', 0x00};
