// dvbviewer-standin: plays DVBViewer's automation server for Tavo on systems without DVBViewer.

#include "UStandin.h"

#include "delivery/UDVBViewerProtocol.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

namespace {

// Makes the folder absolute and ends it with a slash, so LoadChannelFile can simply append
// "channels.json". Run from /home/u, "data" becomes "/home/u/data/", and "/" stays "/".
QString WithSlash(const QString& folder)
{
    const QString path = QDir(folder).absolutePath();
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The three answers TOSDRule accepts; anything else makes the options invalid.
bool IsAnswer(const QString& answer)
{
    return answer == QLatin1String("timeout") || answer == QLatin1String("no") || answer == QLatin1String("fail");
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dvbviewer-standin"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Plays DVBViewer's automation server on a local socket."));
    parser.addHelpOption();
    const QCommandLineOption programFolder(QStringLiteral("program-folder"),
                                           QStringLiteral("Program folder reported (default: this program's)."),
                                           QStringLiteral("dir"));
    const QCommandLineOption dataFolder(QStringLiteral("data-folder"),
                                        QStringLiteral("Data folder reported; holds channels.json (default: the "
                                                       "program folder)."),
                                        QStringLiteral("dir"));
    const QCommandLineOption journal(QStringLiteral("journal"), QStringLiteral("Append a JSON line per call here."),
                                     QStringLiteral("file"));
    const QCommandLineOption store(QStringLiteral("store"), QStringLiteral("Store each imported EPG document here."),
                                   QStringLiteral("dir"));
    const QCommandLineOption osdAnswer(QStringLiteral("osd-answer"),
                                       QStringLiteral("How question boxes close: timeout, no or fail."),
                                       QStringLiteral("answer"), QStringLiteral("timeout"));
    const QCommandLineOption osdRule(QStringLiteral("osd-rule"),
                                     QStringLiteral("TEXT=ANSWER: boxes whose title contains TEXT close so; "
                                                    "repeatable, the first match wins."),
                                     QStringLiteral("rule"));
    const QCommandLineOption osdDelay(QStringLiteral("osd-delay-ms"),
                                      QStringLiteral("How long a question box stays open."), QStringLiteral("ms"),
                                      QStringLiteral("0"));
    const QCommandLineOption deleteResult(QStringLiteral("delete-epg-result"),
                                          QStringLiteral("Result of the delete-old-EPG message (1 = success)."),
                                          QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption rejectImport(QStringLiteral("reject-import"),
                                          QStringLiteral("Refuse every EPG import, even a correct one."));
    parser.addOptions(
        {programFolder, dataFolder, journal, store, osdAnswer, osdRule, osdDelay, deleteResult, rejectImport});
    parser.process(app);

    QTextStream err(stderr);
    TStandinOptions options;
    options.ProgramFolder =
        WithSlash(parser.isSet(programFolder) ? parser.value(programFolder) : QCoreApplication::applicationDirPath());
    // Without --data-folder the data folder is the program folder, which already ends in a slash.
    options.DataFolder = parser.isSet(dataFolder) ? WithSlash(parser.value(dataFolder)) : options.ProgramFolder;
    // An unset option yields an empty text, which Start takes as no journal and no store folder.
    options.JournalFile = parser.value(journal);
    options.StoreFolder = parser.value(store);
    options.OSDAnswer = parser.value(osdAnswer);
    bool ok = IsAnswer(options.OSDAnswer);
    for (const QString& rule : parser.values(osdRule)) {
        // The last '=' splits the rule, so the text may itself hold '='. "a=b=no" gives text "a=b"
        // and answer "no".
        const qsizetype equals = rule.lastIndexOf(QLatin1Char('='));
        const TOSDRule parsed{rule.left(equals), rule.mid(equals + 1)};
        // A rule without '=' gives -1 and one starting with '=' gives 0; both fail. Such rules are
        // still appended, but any failure ends the program below.
        ok = ok && equals > 0 && IsAnswer(parsed.Answer);
        options.OSDRules.append(parsed);
    }
    bool delayOk = false;
    bool resultOk = false;
    options.OSDDelayMs = parser.value(osdDelay).toInt(&delayOk);
    options.DeleteEPGResult = parser.value(deleteResult).toInt(&resultOk);
    options.RejectImport = parser.isSet(rejectImport);
    // A negative delay is refused, while any integer is taken for the delete result. Bad option
    // values exit with code 2, and a failed Start exits with 1.
    if (!ok || !delayOk || !resultOk || options.OSDDelayMs < 0) {
        err << "dvbviewer-standin: bad option value; see --help\n";
        return 2;
    }

    TStandin standin(options);
    QString error;
    if (!standin.Start(&error)) {
        err << "dvbviewer-standin: " << error << '\n';
        return 1;
    }
    // Printed only once the socket is listening.
    QTextStream(stdout) << "Listening on " << DVBViewerSocketName() << Qt::endl;
    // From here the event loop serves clients until CloseDVBViewer queues quit.
    return QCoreApplication::exec();
}
