// dms-emulator: answers the requests Tavo makes of DVBViewer Media Server, on the loopback interface only.

#include "UEmulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTextStream>

#include <malloc.h>

// Parses and checks every option and exits with 2 on a bad value. It then opens the files and
// listens on the loopback address, exiting with 1 if either fails, and reports the port before
// running the event loop.
int main(int argc, char* argv[])
{
    // Every upload is a body of a megabyte or more: keep such blocks in the heap for the next request instead of
    // mapping fresh zeroed pages for each one.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
    // With glibc, free memory at the top of the heap below this size is kept instead of being
    // handed back, so the freed upload blocks can be reused.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dms-emulator"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Answers Tavo's DVBViewer Media Server requests on 127.0.0.1."));
    parser.addHelpOption();
    // 0 lets the system pick a free port; --port-file and the stdout line report which one it
    // picked.
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on (0 = any free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption portFile(QStringLiteral("port-file"), QStringLiteral("Write the port number here."),
                                      QStringLiteral("file"));
    const QCommandLineOption version(QStringLiteral("server-version"), QStringLiteral("Version a.b.c.d reported."),
                                     QStringLiteral("version"), QStringLiteral("3.1.0.1"));
    const QCommandLineOption rights(QStringLiteral("rights"), QStringLiteral("Rights reported by api/status2.html."),
                                    QStringLiteral("rights"), QStringLiteral("full"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("Require Basic authorisation as this user."),
                                  QStringLiteral("name"));
    const QCommandLineOption password(QStringLiteral("password"), QStringLiteral("The password of --user."),
                                      QStringLiteral("password"));
    const QCommandLineOption threads(QStringLiteral("import-threads"),
                                     QStringLiteral("Import threads reported while an upload is processed."),
                                     QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption polls(QStringLiteral("import-polls"),
                                   QStringLiteral("Status polls after an upload that still see the threads "
                                                  "(-1: they never finish)."),
                                   QStringLiteral("n"), QStringLiteral("2"));
    const QCommandLineOption targets(QStringLiteral("target"), QStringLiteral("A client name (repeatable)."),
                                     QStringLiteral("name"));
    // Example: "api/version.html=drop" drops every request for /api/version.html.
    const QCommandLineOption fail(QStringLiteral("fail"),
                                  QStringLiteral("PATH=KIND: answer PATH (e.g. api/version.html, / for the base "
                                                 "URL) with 500, 404, drop or malformed; repeatable."),
                                  QStringLiteral("rule"));
    const QCommandLineOption store(QStringLiteral("store"), QStringLiteral("Store each received document here."),
                                   QStringLiteral("dir"));
    const QCommandLineOption channels(QStringLiteral("channels"),
                                      QStringLiteral("Answer api/getchannelsxml.html with this channel list "
                                                     "(without it: 404)."),
                                      QStringLiteral("file"));
    const QCommandLineOption journal(QStringLiteral("journal"), QStringLiteral("Append a JSON line per request here."),
                                     QStringLiteral("file"));
    const QCommandLineOption closeAfterReply(
        QStringLiteral("close-after-reply"),
        QStringLiteral("Close each connection this many ms after its reply, without a Connection header (0: at "
                       "once); a request sent into it meanwhile is not answered."),
        QStringLiteral("ms"), QStringLiteral("-1"));
    const QCommandLineOption idleClose(QStringLiteral("idle-close"),
                                       QStringLiteral("Close a connection without a request for this many ms."),
                                       QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({port, portFile, version, rights, user, password, threads, polls, targets, fail, store, channels,
                       journal, closeAfterReply, idleClose});
    parser.process(app);

    QTextStream err(stderr);
    TEmulatorOptions options;
    options.Version = parser.value(version);
    options.Rights = parser.value(rights);
    options.User = parser.value(user);
    options.Password = parser.value(password);
    options.Targets = parser.values(targets);
    options.StoreFolder = parser.value(store);
    options.JournalFile = parser.value(journal);
    options.ChannelsFile = parser.value(channels);
    // ok gathers every check, so all values are parsed before a single failure exits with 2.
    // numberOk is reused and overwritten by each toInt.
    bool ok = true;
    bool numberOk = false;
    options.ImportThreads = parser.value(threads).toInt(&numberOk);
    ok = ok && numberOk && options.ImportThreads >= 0;
    options.ImportPolls = parser.value(polls).toInt(&numberOk);
    ok = ok && numberOk && options.ImportPolls >= -1;
    options.CloseAfterReplyMs = parser.value(closeAfterReply).toInt(&numberOk);
    ok = ok && numberOk && options.CloseAfterReplyMs >= -1;
    options.IdleCloseMs = parser.value(idleClose).toInt(&numberOk);
    ok = ok && numberOk && options.IdleCloseMs >= 0;
    const int portNumber = parser.value(port).toInt(&numberOk);
    ok = ok && numberOk && portNumber >= 0 && portNumber <= 65535;
    for (const QString& rule : parser.values(fail)) {
        // The split is at the last "=", so a path that contains "=" stays whole. A rule without
        // "=" (index -1) or with an empty path (index 0) fails equals > 0; so does an unknown
        // kind.
        const qsizetype equals = rule.lastIndexOf(QLatin1Char('='));
        const TFailure failure{rule.left(equals), rule.mid(equals + 1)};
        const QStringList kinds = {QStringLiteral("500"), QStringLiteral("404"), QStringLiteral("drop"),
                                   QStringLiteral("malformed")};
        ok = ok && equals > 0 && kinds.contains(failure.Kind);
        options.Failures.append(failure);
    }
    if (!ok) {
        err << "dms-emulator: bad option value; see --help\n";
        return 2;
    }

    // The emulator gets its own copy of the options; later changes here would not reach it.
    TDMSEmulator emulator(options);
    QString error;
    // File errors exit with 1, apart from the 2 used for bad option values.
    if (!emulator.OpenFiles(&error)) {
        err << "dms-emulator: " << error << '\n';
        return 1;
    }
    const quint16 listening = emulator.listen(QHostAddress::LocalHost, static_cast<quint16>(portNumber));
    if (listening == 0) {
        err << "dms-emulator: cannot listen on 127.0.0.1:" << portNumber << '\n';
        return 1;
    }
    // The port file is written only after listening succeeded, so whoever reads a number from it
    // can connect. A write of no bytes counts as a failure.
    if (parser.isSet(portFile)) {
        QFile file(parser.value(portFile));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(listening)) <= 0) {
            err << "dms-emulator: cannot write " << file.fileName() << '\n';
            return 1;
        }
    }
    // Qt::endl flushes, so a process reading stdout sees the URL at once.
    QTextStream(stdout) << "Listening on http://127.0.0.1:" << listening << "/" << Qt::endl;
    // Requests are served only from here on, by the event loop, until the process is stopped.
    return QCoreApplication::exec();
}
