// What a silent run leaves on stderr: one line at its end that says how it went, and nothing of Qt's.
#include "StartupFixture.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// A port nobody listens on: a mail sent there fails at once.
int DeadPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

TEST_F(StartupTest, SilentRunEndsWithOneLineOnStderr)
{
    // Without a runtime folder Qt would warn on stderr; the warning belongs in the log.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const QByteArray deadMail =
        "ActivateEmail=1\r\nSMTPServer=127.0.0.1\r\nSMTPPort=" + QByteArray::number(DeadPort()) +
        "\r\nSenderEmail=tavo@example.org\r\nToEmail=me@example.org\r\nSendEmailIndex=1\r\n";
    const struct
    {
        const char* Name;
        bool Installed;
        QByteArray Config;
        QStringList Arguments;
        int ExitCode;
        QByteArray Line;
    } cases[] = {
        {"success",
         true,
         "",
         {QStringLiteral("-xWakeUp"), QStringLiteral("-t0")},
         0,
         "tavo: WakeUp: succeeded, exit code 0; report mail off"},
        {"failure",
         true,
         "EPGDestination=1\r\n",
         {QStringLiteral("-xImport")},
         1,
         "tavo: Import: failed, exit code 1: No XMLTV Jobs found!; report mail off"},
        {"failure before the run",
         false,
         "",
         {QStringLiteral("-xGrab")},
         1,
         "tavo: Grab: failed, exit code 1: Tavo not properly installed"},
        {"report mail that fails",
         true,
         "EPGDestination=1\r\n" + deadMail,
         {QStringLiteral("-xImport")},
         1,
         "tavo: Import: failed, exit code 1: No XMLTV Jobs found!; report mail failed"},
        {"success with a report mail that fails",
         true,
         deadMail,
         {QStringLiteral("-xWakeUp"), QStringLiteral("-t0")},
         0,
         "tavo: WakeUp: succeeded, exit code 0; report mail failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DataFile("Tavo.LOG"));
        if (c.Installed)
            WriteInstalledConfig(c.Config);
        else
            QFile::remove(DataFile("Config.ini"));
        const TConsoleRun run = RunTavoReadingStderr(c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode);
        EXPECT_EQ(run.Stderr, c.Line + '\n');
        const QStringList messages = LogMessages();
        EXPECT_EQ(messages.contains(QStringLiteral("WARNING: Failed to send E-mail")),
                  c.Line.endsWith("report mail failed"));
    }
}
