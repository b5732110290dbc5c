// A download replaces the guide of the last good one only when it is a guide itself.
#include "jobs/UGuideCheck.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

// Every guide case reuses this element. The expected reason for another root quotes 40 characters:
// `<tvguide>` (9) plus `<programme start="` (18) plus 13 digits.
const QByteArray Programme = "<programme start=\"20300101000000 +0000\" channel=\"a\"><title>T</title></programme>";

// Feeds the body in pieces of `piece` bytes, with a shorter last piece when the size does not
// divide: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1. Zero or less feeds it whole.
QString Judge(const QByteArray& body, qsizetype piece = 0)
{
    TGuideCheck check;
    if (piece <= 0)
        piece = body.size();
    for (qsizetype at = 0; at < body.size(); at += piece)
        check.Feed(body.constData() + at, qMin(piece, body.size() - at));
    return check.NotAGuideReason();
}

TEST(GuideCheck, OnlyAGuideWithProgrammesReplacesThePreviousOne)
{
    struct TCase
    {
        const char* Name;
        QByteArray Body;
        const char* Reason; // nullptr: a guide
    };
    // The gzip and xz bodies are judged by their leading bytes alone. They need an explicit length
    // because they hold a zero byte, and `\xFD` ends its own literal so the `7` after it is not
    // read as another hex digit.
    const QList<TCase> cases{
        {"a guide", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>" + Programme + "</tv>", nullptr},
        {"with a byte-order mark, a comment and a document type",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!-- made by a grabber -->\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
         "<tv generator-info-name=\"x\">" +
             Programme + "</tv>",
         nullptr},
        {"gzip", QByteArray("\x1F\x8B\x08\x00", 4) + "compressed", nullptr},
        {"xz",
         QByteArray("\xFD"
                    "7zXZ\x00",
                    6) +
             "compressed",
         nullptr},
        {"an HTML page", "<!DOCTYPE html>\n<html><head><title>Login</title></head></html>",
         "the download is not an XMLTV guide: it begins with \"<html><head><title>Login</title></head><\""},
        {"JSON", "{\"error\": \"quota exceeded\"}",
         "the download is not an XMLTV guide: it begins with "
         "\"{\"error\": \"quota exceeded\"}\""},
        {"another root", "<?xml version=\"1.0\"?><tvguide>" + Programme + "</tvguide>",
         "the download is not an XMLTV guide: it begins with \"<tvguide><programme start=\"2030010100000\""},
        {"only blanks", "  \r\n ", "the download holds no element: it is not an XMLTV guide"},
        {"a guide without programmes", "<tv><channel id=\"a\"/></tv>", "the downloaded guide holds no programme"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Judge(c.Body).toStdString(), c.Reason ? std::string(c.Reason) : std::string());
    }
}

// The body arrives in pieces of any size: a "<programme" split between two of them still counts, and a head
// longer than what is kept is still judged by its beginning.
TEST(GuideCheck, PiecesOfAnySizeGiveTheSameJudgement)
{
    // Twice the kept head in blanks puts the programme beyond what the check keeps, so finding it
    // cannot rest on the head.
    const QByteArray guide = "<tv>" + QByteArray(TGuideCheck::HeadBytes * 2, ' ') + Programme + "</tv>";
    // `<programm>` is one letter short of `<programme`, so it must not count.
    const QByteArray empty = "<tv>" + QByteArray(TGuideCheck::HeadBytes * 2, ' ') + "<programm></tv>";
    // Sizes 9, 10 and 11 sit around the ten characters of `<programme`, so the tag gets split at
    // many different offsets.
    for (const qsizetype piece : {1, 2, 3, 7, 9, 10, 11, 4096, 100000}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(Judge(guide, piece), QString());
        EXPECT_EQ(Judge(empty, piece), QStringLiteral("the downloaded guide holds no programme"));
    }
}

} // namespace
