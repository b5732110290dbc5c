#include "delivery/UEPGDocument.h"

#include "core/URunState.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Characters below 128 that the document escapes: codes 0 to 31 and the five XML specials.
constexpr bool NeedsEscape(char16_t c)
{
    return c < 32 || c == u'"' || c == u'&' || c == u'\'' || c == u'<' || c == u'>';
}

// The most characters one character of text becomes: "&quot;" and "&apos;".
constexpr qsizetype MaxEscapedLength = 6;

// Writes pieces of the document through a cursor into room made beforehand, so that a programme element costs
// one size change of the text instead of one append per piece.
class TWriter
{
public:
    explicit TWriter(char16_t* out) : FOut(out) {}

    template <size_t N> void Literal(const char (&text)[N])
    {
        for (size_t i = 0; i + 1 < N; ++i)
            *FOut++ = char16_t(static_cast<unsigned char>(text[i]));
    }
    void Plain(const QString& text)
    {
        std::memcpy(FOut, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        FOut += text.size();
    }
    void Number(qint64 value)
    {
        char16_t digits[24];
        int n = 0;
        const bool negative = value < 0;
        quint64 v = negative ? quint64(0) - quint64(value) : quint64(value);
        do {
            digits[n++] = char16_t(u'0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            *FOut++ = u'-';
        while (n)
            *FOut++ = digits[--n];
    }
    void Escaped(const QString& text)
    {
        const auto* in = reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* const end = in + text.size();
#if defined(__SSE2__)
        // Texts are mostly plain: copy eight characters at a time up to the next one to escape. A block is
        // stored whole; what lies past the plain part is written over by what follows.
        while (end - in >= 8) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(FOut), block);
            const unsigned special = SpecialMask(block);
            if (special == 0) {
                FOut += 8;
                in += 8;
                continue;
            }
            const int plain = std::countr_zero(special) / 2;
            FOut += plain;
            in += plain;
            EscapeSpecial(*in++);
        }
#endif
        for (; in != end; ++in) {
            const char16_t c = *in;
            if (c > u'>' || !NeedsEscape(c))
                *FOut++ = c;
            else
                EscapeSpecial(c);
        }
    }
    char16_t* End() const { return FOut; }

private:
#if defined(__SSE2__)
    // Two bits per character of the block that needs escaping.
    static unsigned SpecialMask(__m128i block)
    {
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(block, _mm_set1_epi16(31)), _mm_setzero_si128());
        const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi16(block, _mm_set1_epi16(u'"')),
                                            _mm_cmpeq_epi16(block, _mm_set1_epi16(u'\'')));
        const __m128i markup = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(block, _mm_set1_epi16(u'&')),
                                                         _mm_cmpeq_epi16(block, _mm_set1_epi16(u'<'))),
                                            _mm_cmpeq_epi16(block, _mm_set1_epi16(u'>')));
        return unsigned(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quotes, markup))));
    }
#endif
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
            *FOut++ = u';';
        }
    }

    char16_t* FOut;
};

// Gives text room for at most extra more characters and returns where they go; Commit sets the real end.
char16_t* MakeRoom(QString& text, qsizetype extra)
{
    const qsizetype size = text.size();
    text.resize(size + extra);
    return reinterpret_cast<char16_t*>(text.data()) + size;
}

void Commit(QString& text, const char16_t* end)
{
    text.resize(end - reinterpret_cast<const char16_t*>(text.constData()));
}

qsizetype EscapedRoom(const QString& text)
{
    return text.size() * MaxEscapedLength;
}

} // namespace

void AppendEscaped(QString& out, const QString& text)
{
    TWriter writer(MakeRoom(out, EscapedRoom(text)));
    writer.Escaped(text);
    Commit(out, writer.End());
}

QString EscapeEPGText(const QString& text)
{
    QString out;
    AppendEscaped(out, text);
    return out;
}

TEPGDocument::TEPGDocument(TDocumentEncoding encoding) : FEncoding(encoding)
{
}

void TEPGDocument::Start()
{
    FText.truncate(0);
    FItems = 0;
    FText += QLatin1String(FEncoding == TDocumentEncoding::deUtf8 ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                                  : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
    FText += QLatin1String("<epg Generator=\"Tavo\" Version=\"");
    FText += QLatin1String(TavoVersionText);
    FText += QLatin1String("\">");
}

void TEPGDocument::Append(const TEPGProgramme& p)
{
    // The fixed pieces come to 228 characters, the four numbers to at most 20 each.
    const qsizetype room = 228 + 4 * 20 + p.Start.size() + p.Stop.size() + EscapedRoom(p.Title) +
                           EscapedRoom(p.Event) + EscapedRoom(p.Description) + EscapedRoom(p.IconUrl) +
                           EscapedRoom(p.ReviewUrl) + EscapedRoom(p.ReviewText);
    TWriter w(MakeRoom(FText, room));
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
    Commit(FText, w.End());
    ++FItems;
}

void TEPGDocument::Finish()
{
    FText += QLatin1String("</epg>");
}

void TEPGDocument::Clear()
{
    FText.truncate(0);
    FItems = 0;
}
