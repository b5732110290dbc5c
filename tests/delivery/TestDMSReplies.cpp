// What the media-server client reads from replies, and the bytes of its upload.
#include "core/URunState.h"
#include "delivery/uHTTPpost.h"

#include <gtest/gtest.h>

namespace {

// One reply and what ParseDMSVersion must make of it; Packed is compared only when Found is true.
struct TVersionCase
{
    const char* Reply;
    bool Found;
    uint32_t Packed;
};

class DMSVersionReply : public ::testing::TestWithParam<TVersionCase>
{
};

TEST_P(DMSVersionReply, PackedNumberIsTakenFromTheFirstIverAttribute)
{
    uint32_t packed = 0;
    // The bool result is checked for every case, but the packed value only for cases that are
    // found.
    EXPECT_EQ(ParseDMSVersion(QString::fromUtf8(GetParam().Reply), &packed), GetParam().Found);
    if (GetParam().Found) {
        EXPECT_EQ(packed, GetParam().Packed);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DMSVersionReply,
    ::testing::Values(
        TVersionCase{"<?xml version=\"1.0\"?><version iver=\"50397185\">DVBViewer Media Server 3.1.0.1</version>", true,
                     50397185},
        TVersionCase{"<version iver=\"4278190080\">x</version><version iver=\"1\">", true, 4278190080u},
        TVersionCase{"<version iver=\"3.1.0.1\">DVBViewer Media Server</version>", false, 0},
        TVersionCase{"<version iver=\"\">", false, 0}, TVersionCase{"<version>3.1.0.1</version>", false, 0},
        TVersionCase{"<version iver=\"4294967296\">", false, 0}, TVersionCase{"<version iver=\"12", false, 0}));

TEST(DMSReplies, RequiredVersionPacksAsTheServerReportsIt)
{
    EXPECT_EQ(PackVersion(QLatin1String(RequiredDMSVersion)), 50397185u);
    EXPECT_EQ(UnpackVersion(50397185u), QStringLiteral("3.1.0.1"));
    EXPECT_EQ(UnpackVersion(0xFF01FE02u), QStringLiteral("255.1.254.2"));
}

TEST(DMSReplies, VersionTextRunsFromTheProductNameToTheClosingTag)
{
    // The text starts at the product name rather than right after the opening tag, and a reply
    // without that name gives an empty string.
    EXPECT_EQ(DMSVersionText(QStringLiteral("<version iver=\"1\">DVBViewer Media Server 3.2.0.0 beta</version>")),
              QStringLiteral("DVBViewer Media Server 3.2.0.0 beta"));
    EXPECT_EQ(DMSVersionText(QStringLiteral("<version iver=\"1\">Other</version>")), QString());
}

TEST(DMSReplies, RightsAreTrimmedTextOfTheirElement)
{
    // Spaces, CR and LF are trimmed. A missing closing rights tag gives an empty string, while a
    // missing closing status tag does not matter.
    EXPECT_EQ(ParseDMSRights(QStringLiteral("<status><rights> full\r\n</rights></status>")), QStringLiteral("full"));
    EXPECT_EQ(ParseDMSRights(QStringLiteral("<status><rights>read</rights>")), QStringLiteral("read"));
    EXPECT_EQ(ParseDMSRights(QStringLiteral("<status></status>")), QString());
    EXPECT_EQ(ParseDMSRights(QStringLiteral("<rights>full")), QString());
}

TEST(DMSReplies, ImportStateMustBeAnInteger)
{
    int threads = -1;
    // On success threads is overwritten. The loop checks that a non-number, empty text, no
    // element, no closing tag and non-XML text each return false.
    EXPECT_TRUE(ParseImportState(QStringLiteral("<epgstatus><importstate> 3 </importstate></epgstatus>"), &threads));
    EXPECT_EQ(threads, 3);
    EXPECT_TRUE(ParseImportState(QStringLiteral("<importstate>0</importstate>"), &threads));
    EXPECT_EQ(threads, 0);
    for (const char* reply : {"<importstate>busy</importstate>", "<importstate></importstate>", "<epgstatus/>",
                              "<importstate>2", "<<< not xml"})
        EXPECT_FALSE(ParseImportState(QString::fromUtf8(reply), &threads)) << reply;
}

TEST(DMSReplies, EveryTargetNamesAClient)
{
    // Targets keep document order. An unclosed last target is dropped, and the closed ones before
    // it are kept.
    EXPECT_EQ(ParseDMSTargets(QStringLiteral("<targets><target>Living Room</target><target>PC2</target></targets>")),
              (QStringList{QStringLiteral("Living Room"), QStringLiteral("PC2")}));
    EXPECT_TRUE(ParseDMSTargets(QStringLiteral("<targets></targets>")).isEmpty());
    EXPECT_EQ(ParseDMSTargets(QStringLiteral("<target>A</target><target>unclosed")), QStringList{QStringLiteral("A")});
}

TEST(DMSReplies, AReplyBlockFailsWhenItsTitleStartsWithANumber)
{
    // Only the title's text counts, whatever the tag's case, and leading space is skipped. A digit
    // followed by letters, as in 3D, is no failure, and neither is a number outside any title.
    EXPECT_TRUE(IsFailureReplyBlock("<html><head><TITLE>401 Unauthorized</TITLE>"));
    EXPECT_TRUE(IsFailureReplyBlock("<title> 500</title>"));
    EXPECT_TRUE(IsFailureReplyBlock("<title>404</title>"));
    EXPECT_FALSE(IsFailureReplyBlock("<html><head><title>EPG Import</title>"));
    EXPECT_FALSE(IsFailureReplyBlock("<title>3D channels</title>"));
    EXPECT_FALSE(IsFailureReplyBlock("OK 200"));
}

TEST(DMSUpload, BodyIsTheFramingAroundTheDocumentByteForByte)
{
    const QByteArray document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epg/>";
    const QByteArray expected = "-------------------------------7cf87224d2020a\r\n"
                                "Content-Disposition: form-data; name=\"xml\"; filename=\"epg.xml\"\r\n"
                                "Content-Type: text/xml\r\n"
                                "\r\n"
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epg/>"
                                "-------------------------------7cf87224d2020a--\r\n";
    // The document sits verbatim between the part headers and the closing delimiter, with no CRLF
    // added after it.
    EXPECT_EQ(EPGUploadBody(document), expected);
    // 31 dashes in the body, 29 in the header's boundary.
    EXPECT_TRUE(EPGUploadBody(document).startsWith(QByteArray(QByteArray(31, '-') + "7cf8")));
    EXPECT_FALSE(EPGUploadBody(document).startsWith(QByteArray(32, '-')));
    EXPECT_TRUE(
        QByteArray(EPGUploadContentType).endsWith(QByteArray("boundary=" + QByteArray(29, '-') + "7cf87224d2020a")));
}

TEST(DMSAddress, BaseURLNeverCarriesTheCredentials)
{
    const TDMSAddress address{QStringLiteral("192.168.1.5"), QStringLiteral("8089"), QStringLiteral("DVBUser"),
                              QStringLiteral("s3cret")};
    // User and password are part of the address but stay out of the base URL, which ends with a
    // slash.
    EXPECT_EQ(DMSBaseURL(address), QStringLiteral("http://192.168.1.5:8089/"));
}

} // namespace
