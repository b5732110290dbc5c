#pragma once
// Running the real program in a test and reading the log it leaves behind.

#include "core/UTextFile.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

// Runs tavo with the environment to its end and returns its exit code; -1 (and a test failure) when it
// does not end within the time.
inline int RunTavoProcess(const QString& program, const QProcessEnvironment& env, const QStringList& arguments,
                          int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "tavo did not end";
        return -1;
    }
    return process.exitCode();
}

// The lines of a log file without their time stamps; empty when there is no file. With requireStamp every
// line must carry one (a log of one-line messages).
inline QStringList LogFileMessages(const QString& fileName, bool requireStamp = false)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    QStringList messages;
    if (!QFile::exists(fileName))
        return messages;
    for (const QString& line : SplitTextLines(ReadTextFile(fileName))) {
        const auto match = stamp.match(line);
        if (requireStamp) {
            EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        }
        messages.append(line.mid(match.capturedLength()));
    }
    return messages;
}
