#pragma once
// The real-world guides beside the project (../shared/data/xmltv/real), read in place and never copied into it.
// A clone without them skips the tests that need them and says why; under CI (CI=true) a missing corpus fails
// those tests, so that CI never passes by skipping.

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

inline QString RealGuideFolder()
{
    return QStringLiteral(TAVO_SHARED_DATA "/xmltv/real/");
}

inline bool RunningUnderCI()
{
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

// The first statement of a test that reads the corpus.
#define TAVO_REQUIRE_REAL_GUIDES()                                                                                     \
    do {                                                                                                               \
        if (!QDir(RealGuideFolder()).exists()) {                                                                       \
            if (RunningUnderCI())                                                                                      \
                FAIL() << "the real-guide corpus is missing under CI: " << RealGuideFolder().toStdString();            \
            GTEST_SKIP() << "needs the real-guide corpus, which is not here: " << RealGuideFolder().toStdString();     \
        }                                                                                                              \
    } while (false)
