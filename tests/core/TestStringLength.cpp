#include "core/UStringLength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// A string of its own holding "abcdef" with room for 32 units.
QString OwnedWithRoom()
{
    QString text;
    text.reserve(32);
    text.append(u"abcdef");
    return text;
}

} // namespace

// Whatever a string's storage, SetLength gives what QString::resize gives, keeps the terminating null and never
// writes into storage that another string or a literal still uses.
TEST(StringLength, GivesWhatResizeGivesForEveryKindOfStorage)
{
    static const char16_t raw[] = u"rawdata";
    struct Case
    {
        const char* name;
        std::function<QString()> make;
        qsizetype length;
    };
    const Case cases[] = {
        {"own storage, shorter", OwnedWithRoom, 3},
        {"own storage, emptied", OwnedWithRoom, 0},
        {"own storage, same length", OwnedWithRoom, 6},
        {"own storage, longer within room", OwnedWithRoom, 20},
        {"own storage, past its room", OwnedWithRoom, 200},
        {"own storage, negative length", OwnedWithRoom, -1},
        {"front removed, to the end of its storage", [] { QString t = OwnedWithRoom(); t.remove(0, 3); return t; }, 31},
        {"null string, emptied", [] { return QString(); }, 0},
        {"null string, longer", [] { return QString(); }, 5},
        {"literal, shorter", [] { return QStringLiteral("literal"); }, 3},
        {"literal, emptied", [] { return QStringLiteral("literal"); }, 0},
        {"raw data, shorter", [] { return QString::fromRawData(reinterpret_cast<const QChar*>(raw), 7); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString expected = c.make();
        expected.resize(c.length);
        QString actual = c.make();
        SetLength(actual, c.length);
        ASSERT_EQ(actual.size(), expected.size());
        // Units past the old end are undefined after either call: compare what both kept.
        const qsizetype kept = std::min<qsizetype>(actual.size(), 3);
        EXPECT_EQ(QStringView(actual).first(kept), QStringView(expected).first(kept));
        EXPECT_EQ(actual.utf16()[actual.size()], 0);
        // The units up to the length and its null lie within the string's own storage.
        EXPECT_GE(actual.data_ptr().freeSpaceAtEnd(), 0);
    }
    EXPECT_EQ(QStringView(raw), u"rawdata");
}

TEST(StringLength, SharedStorageIsLeftToTheOtherString)
{
    QString text = OwnedWithRoom();
    const QString other = text;
    SetLength(text, 2);
    EXPECT_EQ(text, u"ab");
    EXPECT_EQ(other, u"abcdef");
    EXPECT_EQ(other.utf16()[6], 0);

    // A copy taken after the call shares nothing with what the next call writes.
    const QString copy = text;
    SetLength(text, 4);
    text[2] = u'x';
    EXPECT_EQ(copy, u"ab");
}

TEST(StringLength, WithinItsRoomTheStorageIsKept)
{
    QString text = OwnedWithRoom();
    const QChar* before = text.constData();
    SetLength(text, 0);
    SetLength(text, 30);
    EXPECT_EQ(text.constData(), before);
    EXPECT_GE(text.capacity(), 30);
}
