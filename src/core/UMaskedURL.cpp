#include "core/UMaskedURL.h"

#include <QUrl>

#include <array>

namespace {

// Compared as endings, case-insensitively and after percent-decoding, so "api_key", "X-Auth" and
// "Passwd" all count.
constexpr std::array<QLatin1StringView, 7> SecretNameEndings{
    QLatin1StringView("key"),  QLatin1StringView("token"), QLatin1StringView("password"), QLatin1StringView("passwd"),
    QLatin1StringView("pass"), QLatin1StringView("auth"),  QLatin1StringView("secret")};

bool IsParameterSeparator(QChar c)
{
    return c == QLatin1Char('&') || c == QLatin1Char(';') || c == QLatin1Char('?') || c == QLatin1Char('#');
}

// Where a URL found in a text ends: the first blank, quote, "<" or ">".
bool EndsURL(QChar c)
{
    return c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('<') ||
           c == QLatin1Char('>');
}

bool IsSchemeChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('-') ||
           c == QLatin1Char('.');
}

// The parameters from the first "?" or "#" on, with the values of secret ones masked.
QString MaskedParameters(const QString& url, qsizetype first)
{
    QString shown = url.left(first);
    qsizetype start = first;
    const qsizetype n = url.size();
    while (start < n) {
        // A separator, then a parameter up to the next separator.
        shown += url.at(start);
        qsizetype end = start + 1;
        while (end < n && !IsParameterSeparator(url.at(end)))
            ++end;
        const QStringView parameter = QStringView(url).mid(start + 1, end - start - 1);
        const qsizetype equals = parameter.indexOf(QLatin1Char('='));
        // Masked only when both name and value are non-empty: "?key=abc" becomes "?key=" followed
        // by MaskedValue, while "?key=" and "?=abc" stay as they are.
        if (equals > 0 && equals + 1 < parameter.size() && IsSecretParameterName(parameter.left(equals).toString())) {
            shown += parameter.left(equals + 1);
            shown += QLatin1String(MaskedValue);
        } else {
            shown += parameter;
        }
        start = end;
    }
    return shown;
}

} // namespace

QString URLWithoutUserInfo(const QString& url)
{
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    if (scheme < 0)
        return url;
    const qsizetype authority = scheme + 3;
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
    return at < authority ? url : url.left(authority) + url.mid(at + 1);
}

bool IsSecretParameterName(const QString& name)
{
    const QString decoded = QUrl::fromPercentEncoding(name.toUtf8());
    for (const QLatin1StringView ending : SecretNameEndings) {
        if (decoded.endsWith(ending, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString MaskedURL(const QString& url)
{
    const QString shown = URLWithoutUserInfo(url);
    const qsizetype scheme = shown.indexOf(QLatin1String("://"));
    // Without "://" the search for '?' or '#' starts at 0, so "name?token=x" is still masked.
    qsizetype first = scheme < 0 ? 0 : scheme + 3;
    while (first < shown.size() && shown.at(first) != QLatin1Char('?') && shown.at(first) != QLatin1Char('#'))
        ++first;
    return first < shown.size() ? MaskedParameters(shown, first) : shown;
}

QString TextWithMaskedURLs(const QString& text)
{
    qsizetype separator = text.indexOf(QLatin1String("://"));
    if (separator < 0)
        return text;
    QString shown;
    qsizetype done = 0;
    while (separator >= 0) {
        qsizetype begin = separator;
        // Walking back stops at done, so text already copied into shown is never taken as part of
        // this scheme.
        while (begin > done && IsSchemeChar(text.at(begin - 1)))
            --begin;
        qsizetype end = separator + 3;
        while (end < text.size() && !EndsURL(text.at(end)))
            ++end;
        // A "://" with no scheme characters before it, as in " ://x", is copied unmasked.
        if (begin < separator) {
            shown += QStringView(text).mid(done, begin - done);
            shown += MaskedURL(text.mid(begin, end - begin));
        } else {
            shown += QStringView(text).mid(done, end - done);
        }
        done = end;
        // Searching on from the end of this URL means a "://" inside it, such as a nested address
        // in a parameter, is not handled a second time.
        separator = text.indexOf(QLatin1String("://"), done);
    }
    return shown + QStringView(text).mid(done);
}
