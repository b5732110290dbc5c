/*
 * Pins down the run-state helpers: the message text for each error code, the rule that the first
 * recorded error is kept, and the packing of dotted version strings into one number.
 */
#include "core/URunState.h"

#include <gtest/gtest.h>

TEST(RunState, ErrorTexts)
{
    // Codes 0 and 42 give no text, while every other code checked here gives a fixed string.
    EXPECT_EQ(ErrorTypeText(0), QString());
    EXPECT_EQ(ErrorTypeText(3), QStringLiteral("Cancelled by user"));
    EXPECT_EQ(ErrorTypeText(16),
              QStringLiteral("File is not a legal XML file\r\nContact your XMLTV provider to correct the error"));
    EXPECT_EQ(ErrorTypeText(40), QStringLiteral("Missing \"id\" attribute in channel node."));
    EXPECT_EQ(ErrorTypeText(300), QStringLiteral("TEST"));
    EXPECT_EQ(ErrorTypeText(41), QStringLiteral("A guide delivered no programme"));
    EXPECT_EQ(ErrorTypeText(42), QString());
    // A failed grab must never read as success in the log, the e-mail or the end action.
    EXPECT_FALSE(ErrorTypeText(12).isEmpty());
    EXPECT_FALSE(ErrorTypeText(13).isEmpty());
    EXPECT_EQ(ErrorLine(15), QStringLiteral("ERROR: File not Found"));
}

TEST(RunState, FirstErrorWins)
{
    // ErrorType is global, so it is reset at both ends and no other test sees the value left by
    // this one.
    ErrorType = 0;
    EXPECT_TRUE(SetErrorTypeIfNone(15));
    EXPECT_FALSE(SetErrorTypeIfNone(3));
    EXPECT_EQ(ErrorType.load(), 15);
    ErrorType = 0;
}

TEST(RunState, VersionPacking)
{
    // Each part takes one byte, most significant first, and missing parts count as zero, so "3.0"
    // gives 3 << 24. The value 0x00070502 is 460034 in decimal.
    EXPECT_EQ(PackVersion(QStringLiteral("0.7.5.2")), 0x00070502u);
    EXPECT_EQ(TavoVersionInt(), 460034u);
    EXPECT_EQ(PackVersion(QStringLiteral("2.1.4.0")), (2u << 24) | (1u << 16) | (4u << 8));
    EXPECT_EQ(PackVersion(QStringLiteral("3.0")), 3u << 24);
    // Because of that byte order the numeric comparison goes part by part, so 1.33 sorts below
    // 2.0.
    EXPECT_LT(PackVersion(QStringLiteral("1.33.2.0")), PackVersion(QStringLiteral("2.0.0.0")));
}
