/*
 * Opens a guide file and builds a chain of readers under the parser. A TFileReader fills 256 KiB
 * chunks, and the first chunk's magic bytes decide what sits above it: a plain source, or a gzip
 * or xz decoder wrapped in a source that decodes on the caller's thread or on a producer thread.
 * TGuideTranscoder sits on top and pulls bytes through a callback. Read never throws: each source
 * keeps the first error text under a lock, and the caller asks Failed or CheckError once reading
 * is done. LineOfFirst reopens a file through the same chain to find the line of a text.
 */
#include "xmltv/UXMLInput.h"

#include "core/UGlobals.h"
#include "core/ULog.h"
#include "xmltv/UGuideTranscoder.h"

#include <QFile>
#include <QFileInfo>

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Each raw read asks the file for this much; the same reader feeds the plain source and both
// decoders.
constexpr qint64 FileChunk = 256 * 1024;
// Size of each block the producer thread decodes; a block shorter than this tells Produce that
// decoding has ended.
constexpr size_t DecodedBlock = 1024 * 1024;
// The producer stops and waits once this many decoded blocks are queued, which bounds the decoded
// data waiting for the parser.
constexpr size_t BlocksAhead = 4;

QString ReadErrorText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Error reading file \"%1\": %2").arg(fileName, reason);
}

} // namespace

// A stream of bytes with its own buffer, so that the parser's small reads never reach the system.
class TXMLInput::TSource
{
public:
    virtual ~TSource() = default;
    virtual bool IsCompressed() const = 0;
    // Reports failure only through SetError, because it is called from the transcoder's callback,
    // where no exception may pass.
    virtual int Read(char* buffer, int size) noexcept = 0;

    bool Failed() const
    {
        std::lock_guard lock(FErrorLock);
        return !FError.isEmpty();
    }
    QString ErrorText() const
    {
        std::lock_guard lock(FErrorLock);
        return FError;
    }

protected:
    // Only the first error is kept, so ErrorText describes the first failure. The lock matters
    // because a producer thread may call this while the parser's thread calls Failed.
    void SetError(const QString& error)
    {
        std::lock_guard lock(FErrorLock);
        if (FError.isEmpty())
            FError = error;
    }

private:
    mutable std::mutex FErrorLock;
    QString FError;
};

namespace {

// Reads the raw file in large chunks.
class TFileReader
{
public:
    TFileReader(const QString& fileName, std::atomic<int64_t>* bytesRead)
        : FFile(fileName), FFileName(fileName), FBytesRead(bytesRead)
    {
        if (FBytesRead)
            FBytesRead->store(0, std::memory_order_relaxed);
    }

    bool Open(QString& error)
    {
        // The reader keeps its own chunk buffer, so QFile's buffering is not used.
        if (FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return true;
        error = QStringLiteral("Cannot open file \"%1\": %2").arg(FFile.fileName(), FFile.errorString());
        return false;
    }

    // Fills the chunk buffer when it is used up; false at the end or on an error (error set).
    bool Fill(QString& error)
    {
        // Unread bytes remain, so nothing is read and the buffer is left as it is.
        if (FPos < FBuffer.size())
            return true;
        // FEnd is set once a read returns 0 or fails, so later calls do not touch the file again.
        if (FEnd)
            return false;
        FBuffer.resize(size_t(FileChunk));
        const qint64 got = FFile.read(FBuffer.data(), FileChunk);
        // On an error the buffer is cleared, so Available is 0 and the call returns false with
        // error set.
        if (got < 0) {
            error = ReadErrorText(FFile.fileName(), FFile.errorString());
            FEnd = true;
            FBuffer.clear();
        } else {
            FBuffer.resize(size_t(got));
            // A read of zero bytes marks the end; the call then returns false with error left
            // empty, which callers take as a normal end.
            FEnd = got == 0;
            if (FBytesRead)
                FBytesRead->fetch_add(got, std::memory_order_relaxed);
        }
        FPos = 0;
        return !FBuffer.empty();
    }

    const char* Data() const { return FBuffer.data() + FPos; }
    size_t Available() const { return FBuffer.size() - FPos; }
    void Consume(size_t n) { FPos += n; }
    const QString& FileName() const { return FFileName; }

private:
    QFile FFile;
    QString FFileName;
    std::vector<char> FBuffer;
    size_t FPos = 0;
    bool FEnd = false;
    std::atomic<int64_t>* FBytesRead;
};

class TPlainSource final : public TXMLInput::TSource
{
public:
    explicit TPlainSource(std::unique_ptr<TFileReader> reader) : FReader(std::move(reader)) {}
    bool IsCompressed() const override { return false; }

    int Read(char* buffer, int size) noexcept override
    {
        QString error;
        if (!FReader->Fill(error)) {
            if (!error.isEmpty())
                SetError(error);
            return 0;
        }
        // Copies at most what is left of the current chunk, so a short count does not mean the
        // end; only 0 does.
        const size_t n = std::min(size_t(size), FReader->Available());
        std::memcpy(buffer, FReader->Data(), n);
        FReader->Consume(n);
        return int(n);
    }

private:
    std::unique_ptr<TFileReader> FReader;
};

// Decompresses the raw file into the bytes of the guide.
class TDecoder
{
public:
    virtual ~TDecoder() = default;
    // Fills buffer; returns the bytes produced, 0 at the end or on an error (error set).
    virtual size_t Decode(char* buffer, size_t size, QString& error) = 0;
};

// Inflates gzip members one after another; trailing bytes that do not start a new member are ignored,
// as gzip itself does with padding.
class TInflater final : public TDecoder
{
public:
    explicit TInflater(std::unique_ptr<TFileReader> reader) : FReader(std::move(reader))
    {
        std::memset(&FStream, 0, sizeof(FStream));
        // Window bits 15 plus 16 make zlib expect a gzip header and trailer. If this fails, FReady
        // stays false and the first Decode reports it.
        FReady = inflateInit2(&FStream, 15 + 16) == Z_OK;
    }
    ~TInflater() override
    {
        if (FReady)
            inflateEnd(&FStream);
    }

    size_t Decode(char* buffer, size_t size, QString& error) override
    {
        if (!FReady) {
            error = ReadErrorText(FReader->FileName(), QStringLiteral("gzip decompression is not available"));
            return 0;
        }
        size_t produced = 0;
        // One call may cross from one gzip member into the next and stops only when the buffer is
        // full or the input has ended.
        while (produced < size && !FDone) {
            if (FReader->Available() == 0 && !FReader->Fill(error)) {
                // An end of file inside a member means the data was cut short; between members it
                // is the normal end.
                if (error.isEmpty() && FInMember)
                    error = ReadErrorText(FReader->FileName(), QStringLiteral("the gzip data is truncated"));
                FDone = true;
                break;
            }
            // Between members, anything that does not begin with the first gzip magic byte is
            // taken as padding and ends the output without an error.
            if (!FInMember && !StartsMember()) {
                FDone = true;
                break;
            }
            FInMember = true;
            FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FReader->Data()));
            FStream.avail_in = uInt(FReader->Available());
            FStream.next_out = reinterpret_cast<Bytef*>(buffer + produced);
            FStream.avail_out = uInt(size - produced);
            const int rc = inflate(&FStream, Z_NO_FLUSH);
            // inflate's input consumption is the available count before the call minus the
            // avail_in it left.
            FReader->Consume(FReader->Available() - FStream.avail_in);
            // For example, with size 1 MiB and 600 KiB of avail_out left, produced is 424 KiB,
            // counted from the start of buffer.
            produced = size - FStream.avail_out;
            if (rc == Z_STREAM_END) {
                // Resetting keeps the allocated state for the next member. Clearing FInMember
                // makes the next pass test its first byte.
                inflateReset(&FStream);
                FInMember = false;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                error =
                    ReadErrorText(FReader->FileName(), QStringLiteral("the gzip data is corrupt (%1)")
                                                           .arg(QString::fromLatin1(FStream.msg ? FStream.msg : "")));
                FDone = true;
            }
        }
        return produced;
    }

private:
    bool StartsMember()
    {
        // One byte may be all that is buffered; the member test needs only the first.
        return static_cast<unsigned char>(FReader->Data()[0]) == GzipMagic1;
    }

    std::unique_ptr<TFileReader> FReader;
    z_stream FStream;
    bool FReady = false;
    bool FInMember = false;
    bool FDone = false;
};

// Guides compressed with the xz tool's presets need 1 to 65 MiB to decompress. A header that asks for more (a
// damaged or hostile file can ask for gigabytes) is refused before anything is allocated for it: an unattended
// run must not be ended by the system for want of memory before it could report.
constexpr uint64_t XzMemoryLimit = uint64_t(256) << 20;

QString XzFailure(lzma_ret rc, const lzma_stream& stream)
{
    switch (rc) {
    case LZMA_BUF_ERROR:
        // Reported once the input has ended and the decoder still waits for more.
        return QStringLiteral("the xz data is truncated");
    case LZMA_MEMLIMIT_ERROR:
        // Rounds up to whole MiB: a usage of 1 GiB plus one byte gives (1073741825 + 1048575) >>
        // 20 = 1025.
        return QStringLiteral("the xz data needs %1 MiB of memory to decompress, more than the %2 MiB allowed")
            .arg((lzma_memusage(&stream) + (uint64_t(1) << 20) - 1) >> 20)
            .arg(XzMemoryLimit >> 20);
    case LZMA_MEM_ERROR:
        return QStringLiteral("not enough memory to decompress the xz data");
    case LZMA_OPTIONS_ERROR:
        return QStringLiteral("the xz data uses options this program cannot read");
    case LZMA_FORMAT_ERROR:
        return QStringLiteral("the xz data is corrupt (not in the xz format)");
    default:
        return QStringLiteral("the xz data is corrupt (compressed data or check mismatch)");
    }
}

// Decompresses xz streams one after another (as "cat a.xz b.xz" makes them), with their padding; bytes that
// are neither are an error, as the xz tool has it.
class TXzDecoder final : public TDecoder
{
public:
    explicit TXzDecoder(std::unique_ptr<TFileReader> reader) : FReader(std::move(reader))
    {
        // LZMA_CONCATENATED accepts several streams and the padding between them. With the memory
        // limit, a header asking for more yields LZMA_MEMLIMIT_ERROR instead of an allocation.
        FReady = lzma_stream_decoder(&FStream, XzMemoryLimit, LZMA_CONCATENATED) == LZMA_OK;
    }
    ~TXzDecoder() override { lzma_end(&FStream); }

    size_t Decode(char* buffer, size_t size, QString& error) override
    {
        if (!FReady) {
            error = ReadErrorText(FReader->FileName(), QStringLiteral("xz decompression is not available"));
            return 0;
        }
        size_t produced = 0;
        while (produced < size && !FDone) {
            // With concatenated streams only the end of the input tells the decoder that the last one ended.
            lzma_action action = LZMA_RUN;
            // Only a read error stops decoding here. A clean end of file switches to LZMA_FINISH,
            // so the decoder either confirms the last stream ended or reports LZMA_BUF_ERROR as
            // truncation.
            if (FReader->Available() == 0 && !FReader->Fill(error)) {
                if (!error.isEmpty()) {
                    FDone = true;
                    break;
                }
                action = LZMA_FINISH;
            }
            FStream.next_in = reinterpret_cast<const uint8_t*>(FReader->Data());
            FStream.avail_in = FReader->Available();
            FStream.next_out = reinterpret_cast<uint8_t*>(buffer + produced);
            FStream.avail_out = size - produced;
            const lzma_ret rc = lzma_code(&FStream, action);
            FReader->Consume(FReader->Available() - FStream.avail_in);
            produced = size - FStream.avail_out;
            if (rc == LZMA_STREAM_END) {
                // In concatenated mode this comes only after LZMA_FINISH, so it is the end of all
                // streams.
                FDone = true;
            } else if (rc != LZMA_OK) {
                error = ReadErrorText(FReader->FileName(), XzFailure(rc, FStream));
                FDone = true;
            }
        }
        return produced;
    }

private:
    std::unique_ptr<TFileReader> FReader;
    lzma_stream FStream = LZMA_STREAM_INIT;
    bool FReady = false;
    bool FDone = false;
};

class TDecodedSource final : public TXMLInput::TSource
{
public:
    explicit TDecodedSource(std::unique_ptr<TDecoder> decoder) : FDecoder(std::move(decoder)) {}
    bool IsCompressed() const override { return true; }

    // Decodes on the caller's thread straight into the parser's buffer, with no block copy between
    // them.
    int Read(char* buffer, int size) noexcept override
    {
        QString error;
        const size_t n = FDecoder->Decode(buffer, size_t(size), error);
        if (!error.isEmpty())
            SetError(error);
        return int(n);
    }

private:
    std::unique_ptr<TDecoder> FDecoder;
};

// Decompresses on a second thread into a few blocks ahead of the parser, so that decompression and parsing
// overlap.
class TThreadedDecodedSource final : public TXMLInput::TSource
{
public:
    explicit TThreadedDecodedSource(std::unique_ptr<TDecoder> decoder) : FDecoder(std::move(decoder))
    {
        // Started in the body, after every member has been constructed, because Produce uses the
        // lock and queues at once.
        FThread = std::thread([this] { Produce(); });
    }
    ~TThreadedDecodedSource() override
    {
        {
            std::lock_guard lock(FLock);
            // Setting FStop wakes a producer that is waiting for room. A producer inside Decode
            // finishes that block first, and join waits for it before the members are destroyed.
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    bool IsCompressed() const override { return true; }

    int Read(char* buffer, int size) noexcept override
    {
        // The lock is taken only when the current block is used up; ordinary reads copy from
        // FCurrent, which only this thread touches.
        if (FPos == FCurrent.size()) {
            std::unique_lock lock(FLock);
            // The spent block goes to FFree, so the producer can reuse its memory instead of
            // allocating a new one.
            if (!FCurrent.empty())
                FFree.push_back(std::move(FCurrent));
            // Wakes the producer, which waits while BlocksAhead blocks are queued.
            FChanged.notify_all();
            FChanged.wait(lock, [this] { return !FFull.empty() || FProducerDone; });
            // The producer has finished and nothing is queued: this is the end of the data, or an
            // error that SetError has kept.
            if (FFull.empty())
                return 0;
            FCurrent = std::move(FFull.front());
            FFull.pop_front();
            FPos = 0;
        }
        const size_t n = std::min(size_t(size), FCurrent.size() - FPos);
        std::memcpy(buffer, FCurrent.data() + FPos, n);
        FPos += n;
        return int(n);
    }

private:
    void Produce()
    {
        for (;;) {
            std::vector<char> block;
            {
                std::unique_lock lock(FLock);
                // Waits for room in the queue or for the destructor's stop.
                FChanged.wait(lock, [this] { return FStop || FFull.size() < BlocksAhead; });
                if (FStop)
                    break;
                // Reuses a block the reader has released when there is one; otherwise the empty
                // vector is allocated by resize.
                if (!FFree.empty()) {
                    block = std::move(FFree.back());
                    FFree.pop_back();
                }
            }
            block.resize(DecodedBlock);
            QString error;
            // Decoding runs outside the lock, so the parser keeps reading queued blocks meanwhile.
            const size_t n = FDecoder->Decode(block.data(), block.size(), error);
            if (!error.isEmpty())
                SetError(error);
            block.resize(n);
            std::lock_guard lock(FLock);
            if (n > 0)
                FFull.push_back(std::move(block));
            // Both decoders loop until the buffer is full or they are done, so a short block means
            // the decoder has ended or failed.
            if (n < DecodedBlock) {
                FProducerDone = true;
                FChanged.notify_all();
                break;
            }
            FChanged.notify_all();
        }
        // Also reached after a stop, so a Read that is waiting is released with FProducerDone set.
        std::lock_guard lock(FLock);
        FProducerDone = true;
        FChanged.notify_all();
    }

    std::unique_ptr<TDecoder> FDecoder;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::vector<char>> FFull;
    std::vector<std::vector<char>> FFree;
    std::vector<char> FCurrent;
    size_t FPos = 0;
    bool FStop = false;
    bool FProducerDone = false;
};

template <size_t N> bool StartsWith(const TFileReader& reader, const unsigned char (&magic)[N])
{
    // A file shorter than the magic reads as plain.
    return reader.Available() >= N && std::memcmp(reader.Data(), magic, N) == 0;
}

// The decoder for the file's first bytes; none for a plain file.
std::unique_ptr<TDecoder> DecoderFor(std::unique_ptr<TFileReader>& reader)
{
    // Both gzip bytes are needed to choose the inflater here; later members are tested by their
    // first byte only.
    static constexpr unsigned char GzipMagic[] = {GzipMagic1, GzipMagic2};
    // The reader moves into the decoder only on a match; on nullptr it stays with the caller for
    // TPlainSource.
    if (StartsWith(*reader, GzipMagic))
        return std::make_unique<TInflater>(std::move(reader));
    if (StartsWith(*reader, XzMagic))
        return std::make_unique<TXzDecoder>(std::move(reader));
    return nullptr;
}

} // namespace

TXMLInput::TXMLInput(const QString& fileName, bool decodeAhead, std::atomic<int64_t>* bytesRead) : FFileName(fileName)
{
    auto reader = std::make_unique<TFileReader>(fileName, bytesRead);
    QString error;
    if (!reader->Open(error))
        throw EFileError(error);
    // The first chunk must be buffered before DecoderFor looks at its magic bytes. An empty file
    // raises nothing and becomes a plain source.
    reader->Fill(error);
    if (!error.isEmpty())
        throw EFileError(error);
    std::unique_ptr<TDecoder> decoder = DecoderFor(reader);
    if (!decoder)
        FSource = std::make_unique<TPlainSource>(std::move(reader));
    else if (decodeAhead)
        FSource = std::make_unique<TThreadedDecodedSource>(std::move(decoder));
    else
        FSource = std::make_unique<TDecodedSource>(std::move(decoder));
    // The transcoder pulls bytes through a plain function with the source as context. FSource is
    // declared before FTranscoder, so it outlives the transcoder that points at it.
    FTranscoder = std::make_unique<TGuideTranscoder>(
        [](void* source, char* buffer, int size) { return static_cast<TSource*>(source)->Read(buffer, size); },
        FSource.get());
}

TXMLInput::~TXMLInput()
{
    // Nothing may escape a destructor, so a failure to build or log the warning is dropped.
    try {
        if (!FWarn)
            return;
        const QString warning = FTranscoder->Warning(QFileInfo(FFileName).fileName());
        if (!warning.isEmpty())
            LogMessage(warning);
    } catch (...) {
    }
}

bool TXMLInput::IsCompressed() const
{
    return FSource->IsCompressed();
}

int TXMLInput::Read(char* buffer, int size) noexcept
{
    return FTranscoder->Read(buffer, size);
}

bool TXMLInput::Failed() const
{
    return FSource->Failed();
}

QString TXMLInput::ErrorText() const
{
    return FSource->ErrorText();
}

void TXMLInput::CheckError() const
{
    if (Failed())
        throw EFileError(ErrorText());
}

const char* TXMLInput::ReplacedEncodingLabel() const
{
    // The pointer refers to the transcoder's own bytes and stays valid only while this input
    // lives.
    const QByteArray& label = FTranscoder->ReplacedLabel();
    return label.isEmpty() ? nullptr : label.constData();
}

int64_t LineOfFirst(const QString& fileName, const QByteArray& text)
{
    if (text.isEmpty())
        return 0;
    try {
        // Reads on the caller's thread with no decoding ahead. DropWarning keeps this second pass
        // from logging the file's warning again.
        TXMLInput input(fileName, false);
        input.DropWarning();
        // The text may stand across two reads: the end of each read is searched again with the next.
        QByteArray window;
        int64_t linesBefore = 0;
        std::vector<char> buffer(1 << 16);
        for (int n; (n = input.Read(buffer.data(), int(buffer.size()))) > 0;) {
            window.append(buffer.data(), n);
            const qsizetype at = window.indexOf(text);
            if (at >= 0)
                return linesBefore + std::count(window.cbegin(), window.cbegin() + at, '\n') + 1;
            // Keeps text.size() - 1 bytes: any match starting earlier would already have been
            // found. For a 10-byte text and a 65536-byte window, the last 9 bytes stay.
            const qsizetype keep = std::min<qsizetype>(window.size(), text.size() - 1);
            // Newlines are counted only in the part removed, so none is counted twice.
            linesBefore += std::count(window.cbegin(), window.cend() - keep, '\n');
            window.remove(0, window.size() - keep);
        }
    } catch (const std::exception&) {
    }
    // A read error also ends the loop with Read returning 0, so it gives 0 like a text that is not
    // there.
    return 0;
}
