/*
 * Checks how secret values are masked in web addresses. MaskedURL rewrites a single URL, and
 * IsSecretParameterName decides which parameter names count as secret. TextWithMaskedURLs finds
 * the URLs inside free text and masks each one, and the log passes every message through that
 * masking before it stores the line. Each table pairs an input with the exact expected result, and
 * the input is streamed into the failure message so that a failing row names itself.
 */
#include "core/ULog.h"
#include "core/UMaskedURL.h"

#include <gtest/gtest.h>

namespace {

// One table row: the text given to the masking function and the exact text it must return. Both
// are UTF-8 literals, turned into QString only at the check.
struct TMaskCase
{
    const char* In;
    const char* Out;
};

} // namespace

TEST(MaskedURL, SecretQueryValuesAreMasked)
{
    // As these rows show, a secret value is replaced by exactly four asterisks whatever its length
    // ("abc", "1", "s3cr%40t" and "a.b.c" all become "****"). Masking stops at "&", ";" or the
    // end, so the parameters that follow keep their values.
    const TMaskCase cases[] = {
        // Names that carry a secret, in any letter case.
        {"https://epg.example/guide.xml?key=abc", "https://epg.example/guide.xml?key=****"},
        {"https://epg.example/g?token=t0k3n&days=7", "https://epg.example/g?token=****&days=7"},
        {"https://epg.example/g?days=7&apikey=XYZ", "https://epg.example/g?days=7&apikey=****"},
        {"https://epg.example/g?API_KEY=XYZ&country=de", "https://epg.example/g?API_KEY=****&country=de"},
        {"http://epg.example/g?Password=s3cr%40t", "http://epg.example/g?Password=****"},
        {"http://epg.example/g?pass=1&passwd=2", "http://epg.example/g?pass=****&passwd=****"},
        {"http://epg.example/g?auth=abc&Secret=def", "http://epg.example/g?auth=****&Secret=****"},
        // A longer name ending in one of the words, also percent-encoded.
        {"https://epg.example/g?access_token=a.b.c", "https://epg.example/g?access_token=****"},
        {"https://epg.example/g?client%5Fsecret=zz", "https://epg.example/g?client%5Fsecret=****"},
        {"https://epg.example/g?x-auth=zz;lang=en", "https://epg.example/g?x-auth=****;lang=en"},
        // The fragment is masked too.
        {"https://epg.example/cb#access_token=abc&state=1", "https://epg.example/cb#access_token=****&state=1"},
        {"https://epg.example/g?a=1#key=2", "https://epg.example/g?a=1#key=****"},
        // With user information: it goes, and the query is masked.
        {"http://me:pw@epg.example/g?apikey=1", "http://epg.example/g?apikey=****"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskedURL(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(MaskedURL, OtherPartsStayAsTheyAre)
{
    // Every entry must come back unchanged. The rows mark the edges of the rule: an empty value, a
    // name that only begins with a secret word, a name with no "=", a secret word in the path, an
    // empty name, a bare file name and an empty string.
    const char* const unchanged[] = {
        "https://epg.example/guide.xml",
        "https://epg.example/g?days=7&country=de",
        "https://epg.example/g?key=",               // nothing to hide
        "https://epg.example/g?keyword=news",       // the word is not at the end of the name
        "https://epg.example/g?token",              // a name without a value
        "https://epg.example/apikey/abc/guide.xml", // a path, not a parameter
        "https://epg.example/g?=token",
        "guide.xml",
        "",
    };
    for (const char* url : unchanged)
        EXPECT_EQ(MaskedURL(QString::fromUtf8(url)), QString::fromUtf8(url)) << url;
}

TEST(MaskedURL, SecretNames)
{
    // IsSecretParameterName is checked on its own here. Matching ignores letter case, accepts a
    // percent-encoded underscore, and needs the word at the end of the name: "access_token"
    // matches, while "tokens", "authority" and "passage" do not.
    const struct
    {
        const char* Name;
        bool Secret;
    } cases[] = {
        {"key", true},          {"KEY", true},      {"apikey", true},  {"api_key", true}, {"token", true},
        {"access_token", true}, {"password", true}, {"pass", true},    {"auth", true},    {"secret", true},
        {"api%5Fkey", true},    {"keys", false},    {"tokens", false}, {"days", false},   {"", false},
        {"authority", false},   {"passage", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSecretParameterName(QString::fromUtf8(c.Name)), c.Secret) << c.Name;
}

TEST(MaskedURL, URLsInsideATextAreMasked)
{
    // URLs are found by their scheme, in either letter case, anywhere in the text. A URL ends at a
    // blank, a quote or "<". The full stop after "Auth=2" is taken as part of the value and is
    // masked with it, and "://" with no scheme before it is not treated as an address.
    const TMaskCase cases[] = {
        {"Downloading: guide.xml From: https://epg.example/g?apikey=abc",
         "Downloading: guide.xml From: https://epg.example/g?apikey=****"},
        {"/usr/bin/tv_grab --url \"http://u:p@epg.example/x?token=t\" --days 3",
         "/usr/bin/tv_grab --url \"http://epg.example/x?token=****\" --days 3"},
        {"a=https://one.example/?key=1 and HTTPS://two.example/?Auth=2.",
         "a=https://one.example/?key=**** and HTTPS://two.example/?Auth=****"},
        {"<url>http://x.example/?secret=s</url>", "<url>http://x.example/?secret=****</url>"},
        // A user name and password end with the URL, not at the last "@" of the line.
        {"from http://x.example/g to me@example.org", "from http://x.example/g to me@example.org"},
        {"no address here, key=value stays", "no address here, key=value stays"},
        {"odd :// without a scheme ?key=1", "odd :// without a scheme ?key=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextWithMaskedURLs(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(MaskedURL, LoggedLinesHaveTheirURLsMasked)
{
    // StartLog must succeed before anything is logged, otherwise LogLines would have nothing to
    // return.
    ASSERT_TRUE(StartLog(true));
    LogMessage(QStringLiteral("Downloading: https://epg.example/g?access_token=abc123&days=7"));
    const QStringList lines = LogLines();
    // The log is discarded before the checks, so a failing ASSERT cannot return with the log still
    // open for the next test.
    DiscardLog();
    ASSERT_EQ(lines.size(), 1);
    // Only the end of the line is compared because the log puts a prefix before each message.
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" Downloading: https://epg.example/g?access_token=****&days=7")))
        << lines[0].toStdString();
    // The raw token must appear nowhere in the stored line, not merely be masked in one place.
    EXPECT_FALSE(lines[0].contains(QStringLiteral("abc123")));
}
