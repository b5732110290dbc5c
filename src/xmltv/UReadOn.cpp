#include "xmltv/UReadOn.h"

#include "core/UGlobals.h"
#include "xmltv/UXMLInput.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <QRegularExpression>

#include <cstring>

namespace {

constexpr int FileChunk = 64 * 1024;
// How far back from the parser's position the start tag it is reading is looked for.
constexpr size_t StartTagLookBack = 4096;

bool IsNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name of the start tag that [begin, cur) ends inside, if any: the last "<" before cur opens an element
// and no ">" follows it.
QString StartTagBeingRead(const unsigned char* begin, const unsigned char* cur)
{
    const unsigned char* from = size_t(cur - begin) > StartTagLookBack ? cur - StartTagLookBack : begin;
    const unsigned char* p = cur;
    while (p > from && p[-1] != '<') {
        if (p[-1] == '>')
            return QString();
        --p;
    }
    if (p == from || p == cur || !IsNameStart(*p))
        return QString();
    const unsigned char* end = p;
    while (end < cur && IsNameChar(*end))
        ++end;
    return QString::fromUtf8(reinterpret_cast<const char*>(p), end - p);
}

// Lines and columns as libxml2 counts them: a line ends at "\n", "\r\n" or a lone "\r"; a column is a character.
struct TPlace
{
    int64_t Line;
    int64_t Column;
    bool AfterCR = false;

    void Pass(const char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i) {
            const char c = data[i];
            if (c == '\n') {
                if (!AfterCR) {
                    ++Line;
                    Column = 1;
                }
                AfterCR = false;
                continue;
            }
            AfterCR = c == '\r';
            if (AfterCR) {
                ++Line;
                Column = 1;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++Column;
            }
        }
    }
};

// Whether text at `at` begins an element the reading can be taken up at, when enough bytes follow to tell.
bool IsResumePoint(const std::string& text, size_t at, const QByteArray& rootName)
{
    const auto startTag = [&](const char* name) {
        const size_t size = std::strlen(name);
        if (text.compare(at + 1, size, name) != 0 || at + 1 + size >= text.size())
            return false;
        const char next = text[at + 1 + size];
        return IsBlank(next) || next == '>' || next == '/';
    };
    if (startTag("programme") || startTag("channel"))
        return true;
    const size_t size = size_t(rootName.size());
    if (text.compare(at + 1, 1, "/") != 0 || text.compare(at + 2, size, rootName.constData(), size) != 0 ||
        at + 2 + size >= text.size())
        return false;
    const char next = text[at + 2 + size];
    return IsBlank(next) || next == '>';
}

} // namespace

QString TLineMap::Message(const char* message) const
{
    QString text = QString::fromUtf8(message).trimmed();
    if (LineOffset == 0)
        return text;
    static const QRegularExpression number(QStringLiteral("\\bline (\\d+)"));
    QString mapped;
    qsizetype from = 0;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        mapped += QStringView(text).mid(from, match.capturedStart(1) - from);
        mapped += QString::number(match.captured(1).toLongLong() + LineOffset);
        from = match.capturedEnd(1);
    }
    return mapped + QStringView(text).mid(from);
}

void CaptureDamage(_xmlParserCtxt* ctxt, int64_t errorLine, int64_t errorColumn, const char* message,
                   const TLineMap& lines, size_t prefixSize, TDamage& damage)
{
    damage = TDamage();
    damage.Line = errorLine;
    damage.Column = errorColumn;
    lines.Map(damage.Line, damage.Column);
    damage.Reason = lines.Message(message);
    const xmlParserInputPtr in = ctxt != nullptr ? ctxt->input : nullptr;
    if (in == nullptr || in->base == nullptr || in->cur == nullptr || in->end == nullptr)
        return;
    const xmlChar* cur = in->cur > in->end ? in->end : in->cur;
    damage.Carry.assign(reinterpret_cast<const char*>(cur), size_t(in->end - cur));
    damage.AtLine = in->line;
    damage.AtColumn = in->col;
    lines.Map(damage.AtLine, damage.AtColumn);
    if (in->buf != nullptr && in->buf->encoder != nullptr) {
        damage.Encoding = in->buf->encoder->name != nullptr ? in->buf->encoder->name : "";
        if (in->buf->raw != nullptr)
            damage.Raw.assign(reinterpret_cast<const char*>(xmlBufContent(in->buf->raw)), xmlBufUse(in->buf->raw));
    }
    damage.AtRestartPoint = prefixSize != 0 && in->consumed + size_t(cur - in->base) <= prefixSize;
    damage.StartTagName = StartTagBeingRead(in->base, cur);

    // The line around the position, as far as the buffer holds it; a NUL byte ends it.
    const xmlChar* begin = cur;
    while (begin > in->base && begin[-1] != '\n' && begin[-1] != '\r' && cur - begin < 80)
        --begin;
    const xmlChar* end = cur;
    while (end < in->end && *end != '\n' && *end != '\r' && *end != 0 && end - cur < 80)
        ++end;
    damage.SourceText = QString::fromUtf8(reinterpret_cast<const char*>(begin), end - begin);
    damage.Position = QString::fromUtf8(reinterpret_cast<const char*>(begin), cur - begin).size() + 1;
}

// Decodes the rest of a file that is not in UTF-8, with libxml2's decoder of the file's encoding.
class TReadOnInput::TDecoder
{
public:
    TDecoder(const std::string& encoding, const std::string& raw)
        : FHandler(xmlFindCharEncodingHandler(encoding.c_str())), FIn(xmlBufferCreate()), FOut(xmlBufferCreate())
    {
        if (FIn != nullptr && !raw.empty())
            xmlBufferAdd(FIn, reinterpret_cast<const xmlChar*>(raw.data()), int(raw.size()));
    }
    ~TDecoder()
    {
        if (FHandler != nullptr)
            xmlCharEncCloseFunc(FHandler);
        if (FIn != nullptr)
            xmlBufferFree(FIn);
        if (FOut != nullptr)
            xmlBufferFree(FOut);
    }
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    bool Usable() const { return FHandler != nullptr && FIn != nullptr && FOut != nullptr; }

    // Appends decoded bytes to text; false at the end of the file.
    bool More(TXMLInput& file, std::string& text)
    {
        for (;;) {
            if (xmlBufferLength(FIn) > 0) {
                const int done = xmlCharEncInFunc(FHandler, FOut, FIn);
                if (done == -2) {
                    // A byte the encoding has no character for: it is passed over.
                    xmlBufferShrink(FIn, 1);
                }
            }
            if (xmlBufferLength(FOut) > 0) {
                text.append(reinterpret_cast<const char*>(xmlBufferContent(FOut)), size_t(xmlBufferLength(FOut)));
                xmlBufferEmpty(FOut);
                return true;
            }
            char chunk[FileChunk];
            const int size = file.Read(chunk, FileChunk);
            if (size <= 0) {
                // Bytes left that end in the middle of a character are dropped.
                return false;
            }
            xmlBufferAdd(FIn, reinterpret_cast<const xmlChar*>(chunk), size);
        }
    }

private:
    xmlCharEncodingHandlerPtr FHandler;
    xmlBufferPtr FIn;
    xmlBufferPtr FOut;
};

TReadOnInput::TReadOnInput(TXMLInput& file) : FFile(file)
{
}

TReadOnInput::~TReadOnInput() = default;

bool TReadOnInput::More(std::string& text)
{
    if (FDecoder)
        return FDecoder->More(FFile, text);
    const size_t size = text.size();
    text.resize(size + FileChunk);
    const int read = FFile.Read(text.data() + size, FileChunk);
    text.resize(size + size_t(std::max(read, 0)));
    return read > 0;
}

bool TReadOnInput::Seek(const TDamage& damage, const QByteArray& rootName, const QByteArray& rootStartTag,
                        TLineMap& lines)
{
    // What the parser held, then what it had not yet been handed.
    std::string text = damage.Carry;
    text.append(FHead, FHeadAt);
    FHead.clear();
    FHeadAt = 0;
    if (!damage.Encoding.empty() && !FDecoder) {
        FDecoder = std::make_unique<TDecoder>(damage.Encoding, damage.Raw);
        if (!FDecoder->Usable())
            return false;
    }
    TPlace place{damage.AtLine, damage.AtColumn};
    size_t from = 0;
    if (damage.RootEndRead) {
        // The root ends where the damage is: the parser taken up reads its end tag and what follows it.
        FHead = rootStartTag.toStdString() + "</" + rootName.toStdString() + ">";
    } else {
        size_t at = damage.AtRestartPoint ? 1 : 0;
        const size_t need = size_t(std::max<qsizetype>(rootName.size() + 3, 11));
        for (;;) {
            const size_t lt = text.find('<', at);
            if (lt == std::string::npos) {
                place.Pass(text.data(), text.size());
                text.clear();
                at = 0;
                if (!More(text))
                    return false;
                continue;
            }
            while (text.size() < lt + need && More(text)) {
            }
            if (IsResumePoint(text, lt, rootName)) {
                from = lt;
                break;
            }
            at = lt + 1;
            // What has been looked through is let go, so that a long damaged stretch costs no memory.
            if (at > size_t(FileChunk)) {
                place.Pass(text.data(), at);
                text.erase(0, at);
                at = 0;
            }
        }
        place.Pass(text.data(), from);
        FHead = rootStartTag.toStdString();
    }
    FPrefixSize = FHead.size();
    FHead.append(text, from);
    lines.LineOffset = place.Line - 1;
    lines.FirstLineShift = place.Column - int64_t(FPrefixSize) - 1;
    return true;
}

int TReadOnInput::Read(void* context, char* buffer, int len)
{
    auto& self = *static_cast<TReadOnInput*>(context);
    if (len <= 0)
        return 0;
    if (self.FHeadAt == self.FHead.size()) {
        if (!self.FDecoder)
            return self.FFile.Read(buffer, len);
        self.FHead.clear();
        self.FHeadAt = 0;
        if (!self.FDecoder->More(self.FFile, self.FHead))
            return 0;
    }
    const size_t size = std::min(size_t(len), self.FHead.size() - self.FHeadAt);
    std::memcpy(buffer, self.FHead.data() + self.FHeadAt, size);
    self.FHeadAt += size;
    return int(size);
}

void TKeptDocument::Discard()
{
    if (FDoc != nullptr)
        xmlFreeDoc(FDoc);
    FDoc = nullptr;
}

void TKeptDocument::Restart(_xmlParserCtxt* ctxt, TReadOnInput& input)
{
    // The parser starts anew on the same dictionary, so the names of its elements keep their identity; the
    // document's declarations (entities, a DOCTYPE naming an external subset) carry over.
    if (FDoc == nullptr) {
        FDoc = ctxt->myDoc;
        ctxt->myDoc = nullptr;
    }
    FStandalone = ctxt->standalone;
    FHasExternalSubset = ctxt->hasExternalSubset;
    FHasPErefs = ctxt->hasPErefs;
    xmlCtxtReset(ctxt);
    ctxt->nsNr = 0;
    xmlParserInputBufferPtr buffer =
        xmlParserInputBufferCreateIO(&TReadOnInput::Read, nullptr, &input, XML_CHAR_ENCODING_NONE);
    xmlParserInputPtr stream = buffer != nullptr ? xmlNewIOInputStream(ctxt, buffer, XML_CHAR_ENCODING_NONE) : nullptr;
    if (stream == nullptr) {
        if (buffer != nullptr)
            xmlFreeParserInputBuffer(buffer);
        throw TavoException(QStringLiteral("The XML parser could not be created"));
    }
    inputPush(ctxt, stream);
}

void TKeptDocument::Restore(_xmlParserCtxt* ctxt)
{
    ctxt->myDoc = FDoc;
    FDoc = nullptr;
    ctxt->standalone = FStandalone;
    ctxt->hasExternalSubset = FHasExternalSubset;
    ctxt->hasPErefs = FHasPErefs;
}
