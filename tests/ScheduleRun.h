#pragma once

// Runs what a schedule names the way its scheduler would: from an empty environment (env -i) with only HOME and
// PATH, so that a run that leans on the caller's environment fails here too. The service manager is played from
// the service text (Environment=, EnvironmentFile=, ExecStart=), cron from the crontab line; the program is a
// stand-in script that prints its arguments and environment.

#include "core/UCryptVars.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <sys/stat.h>

// The body of a stand-in program for WriteScript: its arguments a line each, "--", then its environment.
inline constexpr const char* DumpingProgramBody = "printf '%s\\n' \"$@\"; echo --; env";

struct TDumpedRun
{
    bool Ran = false;
    int ExitCode = -1;
    QString Errors;
    QStringList Arguments;
    QHash<QString, QString> Environment;
};

// A variable set only while the object lives; the previous value (or none) comes back afterwards.
class TScopedVariable
{
public:
    TScopedVariable(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~TScopedVariable()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }
    Q_DISABLE_COPY_MOVE(TScopedVariable)

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Unsets the TAVO_CRYPT_* variables for the life of the object, so that a test sets exactly the ones it names.
class TNoCryptVariables
{
public:
    TNoCryptVariables()
    {
        for (int i = 0; i < 3; ++i) {
            FHad[i] = qEnvironmentVariableIsSet(Names[i]);
            FOld[i] = qgetenv(Names[i]);
            qunsetenv(Names[i]);
        }
    }
    ~TNoCryptVariables()
    {
        for (int i = 0; i < 3; ++i) {
            if (FHad[i])
                qputenv(Names[i], FOld[i]);
            else
                qunsetenv(Names[i]);
        }
    }
    Q_DISABLE_COPY_MOVE(TNoCryptVariables)

private:
    static constexpr const char* Names[3] = {ValueKeyVariable, FileKeyVariable, ValidationVariable};
    bool FHad[3] = {};
    QByteArray FOld[3];
};

// The permission bits of a file (0600, 0700), or -1 when it is missing.
inline int FileMode(const QString& fileName)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// The variables of an environment file as systemd.exec(5) describes EnvironmentFile=: lines NAME=value, "#" and
// ";" lines are comments; a value in double quotes keeps a backslash only before a character other than
// " \ ` $ (and a backslash newline joins lines); in single quotes it is verbatim; unquoted, a backslash keeps the
// next character, and blanks at the ends go. Read here independently of the program's writer.
inline QList<QPair<QString, QString>> ReadSystemdEnvironmentFile(const QString& text)
{
    QList<QPair<QString, QString>> variables;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto at = [&](qsizetype k) { return k < n ? text.at(k) : QChar(); };
    while (i < n) {
        while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
        if (at(i) == QLatin1Char('#') || at(i) == QLatin1Char(';') || at(i) == QLatin1Char('\n')) {
            while (i < n && text.at(i) != QLatin1Char('\n'))
                ++i;
            ++i;
            continue;
        }
        const qsizetype equals = text.indexOf(QLatin1Char('='), i);
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i);
        if (equals < 0 || (lineEnd >= 0 && lineEnd < equals)) {
            i = lineEnd < 0 ? n : lineEnd + 1;
            continue;
        }
        const QString name = text.mid(i, equals - i).trimmed();
        i = equals + 1;
        QString value;
        bool quoted = false;
        while (i < n && text.at(i) != QLatin1Char('\n')) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quoted = true;
                ++i;
                while (i < n && text.at(i) != c) {
                    if (c == QLatin1Char('"') && text.at(i) == QLatin1Char('\\') && i + 1 < n) {
                        const QChar next = text.at(i + 1);
                        if (next == QLatin1Char('\n')) {
                            i += 2;
                            continue;
                        }
                        if (!QStringLiteral("\"\\`$").contains(next))
                            value += QLatin1Char('\\');
                        value += next;
                        i += 2;
                        continue;
                    }
                    value += text.at(i++);
                }
                ++i;
            } else if (c == QLatin1Char('\\') && i + 1 < n) {
                if (text.at(i + 1) != QLatin1Char('\n'))
                    value += text.at(i + 1);
                i += 2;
            } else {
                value += c;
                ++i;
            }
        }
        ++i;
        variables.append({name, quoted ? value : value.trimmed()});
    }
    return variables;
}

// A word of a unit line as systemd unquotes it: in double quotes with C escapes, and %% for a %.
inline QString SystemdUnquoted(const QString& word)
{
    QString inner = word;
    if (inner.size() >= 2 && inner.startsWith(QLatin1Char('"')) && inner.endsWith(QLatin1Char('"')))
        inner = inner.mid(1, inner.size() - 2);
    QString result;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        if (c == QLatin1Char('%') && i + 1 < inner.size() && inner.at(i + 1) == QLatin1Char('%')) {
            result += c;
            ++i;
        } else if (c == QLatin1Char('\\') && i + 1 < inner.size()) {
            const QChar next = inner.at(++i);
            result += next == QLatin1Char('n') ? QChar(u'\n') : next == QLatin1Char('t') ? QChar(u'\t') : next;
        } else {
            result += c;
        }
    }
    return result;
}

// The words of an ExecStart= value: the program (quoted), then the parameters, which are plain words.
inline QStringList ExecStartWords(const QString& value)
{
    if (!value.startsWith(QLatin1Char('"')))
        return value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    qsizetype end = 1;
    while (end < value.size() && value.at(end) != QLatin1Char('"'))
        end += value.at(end) == QLatin1Char('\\') ? 2 : 1;
    QStringList words{SystemdUnquoted(value.left(end + 1))};
    words += value.mid(end + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

// Runs command under "env -i HOME=home PATH=/usr/bin:/bin" with the variables added, and reads the stand-in
// program's output.
inline TDumpedRun RunFromEmptyEnvironment(const QStringList& command, const QList<QPair<QString, QString>>& variables,
                                          const QString& home)
{
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("HOME=") + home, QStringLiteral("PATH=/usr/bin:/bin")};
    for (const auto& variable : variables)
        arguments.append(variable.first + QLatin1Char('=') + variable.second);
    arguments += command;
    QProcess process;
    process.start(QStringLiteral("/usr/bin/env"), arguments);
    TDumpedRun run;
    if (!process.waitForFinished(30000))
        return run;
    run.Ran = process.exitStatus() == QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    run.Errors = QString::fromUtf8(process.readAllStandardError());
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    const qsizetype separator = lines.indexOf(QStringLiteral("--"));
    if (separator < 0)
        return run;
    run.Arguments = lines.mid(0, separator);
    for (const QString& line : lines.mid(separator + 1)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            run.Environment.insert(line.left(equals), line.mid(equals + 1));
    }
    return run;
}

// The service of a unit text run as the service manager starts it: its Environment= assignments, then the
// EnvironmentFile= it names (which must be there), then ExecStart=.
inline TDumpedRun RunServiceAsWritten(const QString& serviceText, const QString& home)
{
    QList<QPair<QString, QString>> variables;
    QString execStart;
    for (const QString& line : serviceText.split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QStringLiteral("Environment="))) {
            const QString assignment = SystemdUnquoted(value);
            variables.append({assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1)});
        } else if (line.startsWith(QStringLiteral("EnvironmentFile="))) {
            QString path = value;
            path.replace(QStringLiteral("%%"), QStringLiteral("%"));
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "EnvironmentFile=" << value.toStdString();
            variables += ReadSystemdEnvironmentFile(QString::fromUtf8(file.readAll()));
        } else if (line.startsWith(QStringLiteral("ExecStart="))) {
            execStart = value;
        }
    }
    EXPECT_FALSE(execStart.isEmpty()) << serviceText.toStdString();
    return RunFromEmptyEnvironment(ExecStartWords(execStart), variables, home);
}

// The command of a crontab line as cron hands it to the shell: a % without a backslash would end it, and
// cron takes the backslash before a % away.
inline QString CrontabCommand(const QString& crontabLine)
{
    QString command = crontabLine.section(QLatin1Char(' '), 5);
    EXPECT_FALSE(command.contains(QRegularExpression(QStringLiteral("(^|[^\\\\])%")))) << command.toStdString();
    return command.replace(QStringLiteral("\\%"), QStringLiteral("%"));
}

// A crontab line run as cron runs it: its command through /bin/sh -c.
inline TDumpedRun RunCrontabLineAsWritten(const QString& crontabLine, const QString& home)
{
    return RunFromEmptyEnvironment({QStringLiteral("/bin/sh"), QStringLiteral("-c"), CrontabCommand(crontabLine)}, {},
                                   home);
}
