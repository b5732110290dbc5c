/*
 * Gives the format tests a shared fixture that fixes the format locale and clears the file log, a
 * Hits helper that reads one item's count from that log, and a gtest printer for QString.
 */
#pragma once

#include "format/classes_Format.h"

#include <gtest/gtest.h>

#include <QLocale>

// Every test starts with English (United Kingdom) dates and empty statistics.
class FormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFormatLocale(QLocale(QLocale::English, QLocale::UnitedKingdom));
        FileLog().InitializeForNewFile();
    }
    void TearDown() override { SetFormatLocale(QLocale::system()); }

    static uint64_t Hits(uint16_t item) { return FileLog().Counts[size_t(ItemLogIndex(item))]; }
};

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
