#include "delivery/UEPGDocument.h"

#include "core/URunState.h"
#include "core/UStringLength.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Characters below 128 that the document escapes: codes 0 to 31 and the five XML specials.
constexpr bool NeedsEscape(char16_t c)
{
    return c < 32 || c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>';
}

constexpr bool IsSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

// The most units one character of text becomes: "&quot;" and "&apos;" (UTF-8 needs at most three bytes for one
// UTF-16 unit).
constexpr qsizetype MaxEscapedLength = 6;

void AppendEscapedView(QString& out, QStringView text);

// Writes pieces of the document through a cursor into room made beforehand, so that a programme element costs
// one size change of the text instead of one append per piece. TChar is char16_t for a UTF-16 document and char
// for a UTF-8 one: the media server's document is written as UTF-8 straight away, without a UTF-16 copy.
template <class TChar> class TWriter
{
public:
    static constexpr bool Utf8 = sizeof(TChar) == 1;

    explicit TWriter(TChar* out) : FOut(out) {}

    template <size_t N> void Literal(const char (&text)[N])
    {
        if constexpr (Utf8) {
            std::memcpy(FOut, text, N - 1);
            FOut += N - 1;
        } else {
            for (size_t i = 0; i + 1 < N; ++i)
                *FOut++ = TChar(static_cast<unsigned char>(text[i]));
        }
    }
    void Plain(QStringView text)
    {
        const auto* in = reinterpret_cast<const char16_t*>(text.utf16());
        if constexpr (Utf8) {
            const char16_t* const end = in + text.size();
#if defined(__SSE2__)
            // Times are ASCII: eight characters at a time.
            while (end - in >= 8) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                const __m128i ascii = _mm_cmpeq_epi16(_mm_subs_epu16(block, _mm_set1_epi16(0x7F)), _mm_setzero_si128());
                if (_mm_movemask_epi8(ascii) != 0xFFFF)
                    break;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(FOut), _mm_packus_epi16(block, block));
                FOut += 8;
                in += 8;
            }
#endif
            while (in != end) {
                if (*in < 0x80)
                    *FOut++ = char(*in++);
                else if (!Encode(in, end, false))
                    return;
            }
        } else if (!text.isEmpty()) {
            // An empty (null) text has no characters to point to: memcpy is not to be given its null pointer.
            std::memcpy(FOut, in, size_t(text.size()) * sizeof(char16_t));
            FOut += text.size();
        }
    }
    void Number(qint64 value)
    {
        TChar digits[24];
        int n = 0;
        const bool negative = value < 0;
        quint64 v = negative ? quint64(0) - quint64(value) : quint64(value);
        do {
            digits[n++] = TChar('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            *FOut++ = TChar('-');
        while (n)
            *FOut++ = digits[--n];
    }
    void Escaped(QStringView text)
    {
        const auto* in = reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* const end = in + text.size();
#if defined(__SSE2__)
        // Texts are mostly plain: copy eight characters at a time up to the next one to escape (or, in UTF-8, to
        // encode in more than one byte). A block is stored whole; what lies past the plain part is written over
        // by what follows.
        while (end - in >= 8) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const unsigned special = StoreBlock(block);
            if (special == 0) {
                FOut += 8;
                in += 8;
                continue;
            }
            const int plain = std::countr_zero(special) / 2;
            FOut += plain;
            in += plain;
            if (!EscapeOne(in, end))
                return;
        }
#endif
        while (in != end) {
            const char16_t c = *in;
            if (c < 0x80 && !NeedsEscape(c)) {
                *FOut++ = TChar(c);
                ++in;
            } else if (!EscapeOne(in, end)) {
                return;
            }
        }
    }
    TChar* End() const
    {
        return FOut;
    }

private:
#if defined(__SSE2__)
    // Stores the block's eight characters and returns two bits per character that cannot be written so.
    unsigned StoreBlock(__m128i block)
    {
        __m128i special = SpecialMask(block);
        if constexpr (Utf8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(FOut), _mm_packus_epi16(block, block));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_subs_epu16(block, _mm_set1_epi16(0x7F)), _mm_setzero_si128());
            special = _mm_or_si128(special, _mm_andnot_si128(ascii, _mm_set1_epi16(-1)));
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(FOut), block);
        }
        return unsigned(_mm_movemask_epi8(special));
    }
    // Two bits per character of the block that needs escaping.
    static __m128i SpecialMask(__m128i block)
    {
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(block, _mm_set1_epi16(31)), _mm_setzero_si128());
        const __m128i quotes =
            _mm_or_si128(_mm_cmpeq_epi16(block, _mm_set1_epi16(u'"')), _mm_cmpeq_epi16(block, _mm_set1_epi16(u'\'')));
        const __m128i markup = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(block, _mm_set1_epi16(u'&')), _mm_cmpeq_epi16(block, _mm_set1_epi16(u'<'))),
            _mm_cmpeq_epi16(block, _mm_set1_epi16(u'>')));
        return _mm_or_si128(control, _mm_or_si128(quotes, markup));
    }
#endif
    // Writes the character at in, which is not plain ASCII, and steps past it. False when it wrote the rest of
    // the text at once.
    bool EscapeOne(const char16_t*& in, const char16_t* end)
    {
        const char16_t c = *in;
        if (c < 0x80 || !Utf8) {
            if (c < 0x80 && NeedsEscape(c))
                EscapeSpecial(c);
            else
                *FOut++ = TChar(c);
            ++in;
            return true;
        }
        return Encode(in, end, true);
    }
    // UTF-8 of the character at in (not ASCII). From a surrogate on, the rest of the text goes through Qt's
    // encoder, so that pairs and lone halves come out exactly as QString::toUtf8 writes them.
    bool Encode(const char16_t*& in, const char16_t* end, bool escaped)
    {
        const char16_t c = *in;
        if (IsSurrogate(c)) [[unlikely]] {
            EncodeRestByQt(in, end, escaped);
            in = end;
            return false;
        }
        if (c < 0x800) {
            *FOut++ = TChar(0xC0 | (c >> 6));
        } else {
            *FOut++ = TChar(0xE0 | (c >> 12));
            *FOut++ = TChar(0x80 | ((c >> 6) & 0x3F));
        }
        *FOut++ = TChar(0x80 | (c & 0x3F));
        ++in;
        return true;
    }
    Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void EncodeRestByQt(const char16_t* in, const char16_t* end, bool escaped)
    {
        const QStringView rest(in, end);
        QByteArray utf8;
        if (escaped) {
            QString text;
            AppendEscapedView(text, rest);
            utf8 = text.toUtf8();
        } else {
            utf8 = rest.toUtf8();
        }
        std::memcpy(FOut, utf8.constData(), size_t(utf8.size()));
        FOut += utf8.size();
    }
    void EscapeSpecial(char16_t c)
    {
        switch (c) {
        case u'"':
            Literal("&quot;");
            break;
        case u'&':
            Literal("&amp;");
            break;
        case u'\'':
            Literal("&apos;");
            break;
        case u'<':
            Literal("&lt;");
            break;
        case u'>':
            Literal("&gt;");
            break;
        case 0:
            break;
        default:
            Literal("&#");
            Number(c);
            *FOut++ = TChar(';');
        }
    }

    TChar* FOut;
};

// Gives text room for at most extra more units and returns where they go; Commit sets the real end.
char16_t* MakeRoom(QString& text, qsizetype extra)
{
    const qsizetype size = text.size();
    SetLength(text, size + extra);
    return reinterpret_cast<char16_t*>(text.data()) + size;
}

char* MakeRoom(QByteArray& bytes, qsizetype extra)
{
    const qsizetype size = bytes.size();
    bytes.resize(size + extra);
    return bytes.data() + size;
}

template <class TChar> void Commit(QString& text, const TChar* end)
{
    SetLength(text, end - reinterpret_cast<const char16_t*>(text.constData()));
}

template <class TChar> void Commit(QByteArray& bytes, const TChar* end)
{
    bytes.resize(end - bytes.constData());
}

qsizetype EscapedRoom(QStringView text)
{
    return text.size() * MaxEscapedLength;
}

void AppendEscapedView(QString& out, QStringView text)
{
    TWriter<char16_t> writer(MakeRoom(out, EscapedRoom(text)));
    writer.Escaped(text);
    Commit(out, writer.End());
}

template <class TBuffer> void AppendProgramme(TBuffer& out, const TEPGProgrammeView& p)
{
    // The fixed pieces come to 228 characters, the four numbers to at most 20 each; a time text's character
    // takes at most three bytes of UTF-8.
    const qsizetype room = 228 + 4 * 20 + 3 * (p.Start.size() + p.Stop.size()) + EscapedRoom(p.Title) +
                           EscapedRoom(p.Event) + EscapedRoom(p.Description) + EscapedRoom(p.IconUrl) +
                           EscapedRoom(p.ReviewUrl) + EscapedRoom(p.ReviewText);
    TWriter w(MakeRoom(out, room));
    w.Literal("<programme start=\"");
    w.Plain(p.Start);
    w.Literal("\" stop=\"");
    w.Plain(p.Stop);
    w.Literal("\" channel=\"");
    w.Number(p.Channel);
    w.Literal("\"><title>");
    w.Escaped(p.Title);
    w.Literal("</title><event>");
    w.Escaped(p.Event);
    w.Literal("</event><description>");
    w.Escaped(p.Description);
    w.Literal("</description><charset>");
    w.Number(p.CharSet);
    w.Literal("</charset><content>");
    w.Number(p.Content);
    w.Literal("</content><icons>");
    w.Number(p.Icons);
    w.Literal("</icons><iconurl>");
    w.Escaped(p.IconUrl);
    w.Literal("</iconurl><reviewurl>");
    w.Escaped(p.ReviewUrl);
    w.Literal("</reviewurl><reviewtext>");
    w.Escaped(p.ReviewText);
    w.Literal("</reviewtext></programme>");
    Commit(out, w.End());
}

// The stop time of the programme element at offset stands between its second and third quotes. It is replaced
// when stop has its length; false otherwise.
template <class TBuffer, class TText> bool ReplaceStopText(TBuffer& out, qsizetype offset, const TText& stop)
{
    using TChar = std::remove_cvref_t<decltype(out.at(0))>;
    const TChar quote('"');
    const qsizetype from = out.indexOf(quote, out.indexOf(quote, out.indexOf(quote, offset) + 1) + 1) + 1;
    if (out.indexOf(quote, from) - from != stop.size())
        return false;
    std::copy(stop.begin(), stop.end(), out.begin() + from);
    return true;
}

} // namespace

void AppendEscaped(QString& out, const QString& text)
{
    AppendEscapedView(out, text);
}

QString EscapeEPGText(const QString& text)
{
    QString out;
    AppendEscaped(out, text);
    return out;
}

void AppendEscapedUtf8(QByteArray& out, QStringView text)
{
    TWriter<char> writer(MakeRoom(out, EscapedRoom(text)));
    writer.Escaped(text);
    Commit(out, writer.End());
}

TEPGDocument::TEPGDocument(TDocumentEncoding encoding) : FEncoding(encoding)
{
}

void TEPGDocument::AppendLatin1(const char* text)
{
    if (IsUtf8())
        FBytes += text;
    else
        FText += QLatin1String(text);
}

void TEPGDocument::Start()
{
    Clear();
    // Unique across documents: an import keeps a finished document waiting while it writes the next.
    static std::atomic<uint32_t> lastSerial{0};
    FSerial = ++lastSerial;
    AppendLatin1(IsUtf8() ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    AppendLatin1("<epg Generator=\"Tavo\" Version=\"");
    AppendLatin1(TavoVersionText);
    AppendLatin1("\">");
}

void TEPGDocument::Append(const TEPGProgramme& p)
{
    Append(TEPGProgrammeView{p.Start, p.Stop, p.Channel, p.Title, p.Event, p.Description, p.CharSet, p.Content, p.Icons,
                             p.IconUrl, p.ReviewUrl, p.ReviewText});
}

TProgrammePlace TEPGDocument::Append(const TEPGProgrammeView& programme)
{
    const TProgrammePlace place{FSerial, IsUtf8() ? FBytes.size() : FText.size()};
    if (IsUtf8())
        AppendProgramme(FBytes, programme);
    else
        AppendProgramme(FText, programme);
    ++FItems;
    return place;
}

QString TEPGDocument::StartOf(const TProgrammePlace& place) const
{
    const qsizetype offset = place.Offset;
    if (IsUtf8()) {
        const qsizetype from = FBytes.indexOf('"', offset) + 1;
        return QString::fromUtf8(FBytes.mid(from, FBytes.indexOf('"', from) - from));
    }
    const qsizetype from = FText.indexOf(u'"', offset) + 1;
    return FText.mid(from, FText.indexOf(u'"', from) - from);
}

bool TEPGDocument::ReplaceStop(const TProgrammePlace& place, QStringView stop)
{
    return IsUtf8() ? ReplaceStopText(FBytes, place.Offset, stop.toUtf8()) : ReplaceStopText(FText, place.Offset, stop);
}

void TEPGDocument::Finish()
{
    AppendLatin1("</epg>");
}

void TEPGDocument::Clear()
{
    FText.truncate(0);
    FBytes.truncate(0);
    FItems = 0;
}

QString TEPGDocument::Text() const
{
    return IsUtf8() ? QString::fromUtf8(FBytes) : FText;
}
