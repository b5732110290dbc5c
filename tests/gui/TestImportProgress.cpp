// The test import in the progress dialog: the bar by the bytes read of all the guides of the run up to 100%, the
// time left, the programmes so far, the wait for the media server, and the channel coverage at the end.
#include "../RealGuides.h"
#include "../delivery-import/MemoryDMS.h"
#include "GuiFixture.h"

#include "core/UJobSettings.h"
#include "core/USettings.h"
#include "delivery/UThreads.h"
#include "ui/UMain.h"
#include "ui/UTaskDialog.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

struct TShown
{
    int Percent;
    QString TimeLeft;
    QString Count;
};

class ImportProgressTest : public GuiTest
{
protected:
    void TearDown() override
    {
        window.reset();
        qunsetenv("TAVO_NOW_UTC");
        GuiTest::TearDown();
    }

    // Shows the main window, whose test import goes to server, and returns its progress dialog.
    TfrmTaskDialog* ShowMainWindowImportingInto(const std::shared_ptr<TMemoryServer>& server)
    {
        TMainWindowServices services;
        services.CreateImportThread = [server](const QList<TImportFile>& files, TProgressObserver* observer) {
            auto* thread = new TImportEPGThread(observer, QThread::NormalPriority);
            thread->CreateDMSConnection = [server](const TGlobalSettings&) {
                return std::make_unique<TMemoryDMS>(server);
            };
            for (const TImportFile& file : files)
                thread->AddFileNameAndJobNo(file.FileName, file.JobIndex);
            return thread;
        };
        window = std::make_unique<TfrmMain>(std::move(services));
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window->TaskDialog();
    }

    std::unique_ptr<TfrmMain> window;
};

TEST_F(ImportProgressTest, TestImportOfARealGuideShowsTheShareReadUpTo100PercentAndASaneTimeLeft)
{
    TAVO_REQUIRE_REAL_GUIDES();
    const QString guide = RealGuideFolder() + QStringLiteral("fr-kazer-2014.xml");
    // The guide's week is still to come at this "now".
    qputenv("TAVO_NOW_UTC", "2014-02-16T12:00");
    // Every channel of the guide is paired, and one that it does not carry.
    QFile source(guide);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray entries;
    const QRegularExpression channel(QStringLiteral("<channel id=\"([^\"]+)\""));
    qint64 epgID = 562954319130058;
    for (const QRegularExpressionMatch& match : channel.globalMatch(QString::fromUtf8(source.readAll())))
        entries += "<entry name=\"" + match.captured(1).toUtf8() + "\">" + QByteArray::number(epgID++) + "</entry>\n";
    entries += "<entry name=\"GONE.kazer.org\" DVBViewerName=\"Gone\">1</entry>\n";
    QFile pairings(DataFile(QStringLiteral("Pairings.xml")));
    ASSERT_TRUE(pairings.open(QIODevice::WriteOnly));
    pairings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><section name=\"Channels\">\n" + entries +
                   "</section></settings>\n");
    pairings.close();
    TJobSettings job;
    job.GrabbedFile = guide;
    XMLTVJobList() = {job};
    GlobalSettings().EPGDestination = 1;
    GlobalSettings().IP = QStringLiteral("127.0.0.1");
    // Small chunks that take a while to arrive: the import lasts long enough for an estimate of the time left.
    GlobalSettings().XMLShunkSize = 100;
    auto server = std::make_shared<TMemoryServer>();
    server->PostMSecs = 100;
    TfrmTaskDialog* dialog = ShowMainWindowImportingInto(server);
    ASSERT_FALSE(HasFailure());
    auto* bar = Child<QProgressBar>(dialog, "pgbProgress");
    auto* timeLeft = Child<QLabel>(dialog, "lblTimeLeft");
    auto* count = Child<QLabel>(dialog, "lblCount");
    QList<TShown> shown;
    bool screenshotTaken = false;
    QObject::connect(bar, &QProgressBar::valueChanged, dialog, [&](int value) {
        if (dialog->Running() == TTaskKind::tkNone)
            return;
        shown.append({value, timeLeft->text(), count->text()});
        // Documentation: the dialog half-way, when asked for (TAVO_SCREENSHOT_DIR).
        const QString folder = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
        if (!folder.isEmpty() && !screenshotTaken && value >= 45 && !timeLeft->text().isEmpty()) {
            screenshotTaken = true;
            dialog->grab().save(folder + QStringLiteral("/test-import-progress.png"));
        }
    });

    QString textAtEnd;
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        EXPECT_FALSE(bar->isVisible()); // no bar before the reading begins
        QTRY_VERIFY_WITH_TIMEOUT(d->Running() == TTaskKind::tkNone, 120000);
        textAtEnd = d->Text();
        // The run has ended: the next one begins with an empty bar.
        EXPECT_FALSE(bar->isVisible());
        EXPECT_EQ(bar->value(), 0);
        QTimer::singleShot(0, d->findChild<QPushButton*>(QStringLiteral("btnOKCancel")), &QPushButton::click);
    });
    FBoxes.Answers = {TBoxAnswer::baYes};
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnTestImport"), Qt::LeftButton);

    ASSERT_EQ(ErrorType, 0) << textAtEnd.toStdString();
    EXPECT_TRUE(textAtEnd.endsWith(QStringLiteral("Success!"))) << textAtEnd.toStdString();
    EXPECT_FALSE(server->Documents.isEmpty());

    // The bar moves forward only, passes through the middle and ends full with nothing left to wait for.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().Percent, 100);
    // The programmes so far: when the last bytes of the file have been read, the handlers are at most a few blocks
    // of events behind (the guide holds 4767 programmes).
    EXPECT_GE(shown.last().Count.toInt(), 4000);
    EXPECT_LE(shown.last().Count.toInt(), 4767);
    EXPECT_TRUE(shown.last().TimeLeft.isEmpty()) << shown.last().TimeLeft.toStdString();
    bool middle = false;
    int estimates = 0;
    const QRegularExpression estimate(QStringLiteral("^about (\\d+) (s|min) left$"));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(shown.at(i).Percent, shown.at(i - 1).Percent);
            EXPECT_GE(shown.at(i).Count.toInt(), shown.at(i - 1).Count.toInt());
        }
        middle = middle || (shown.at(i).Percent > 0 && shown.at(i).Percent < 100);
        if (shown.at(i).TimeLeft.isEmpty())
            continue;
        // Sane: a whole number of seconds or minutes, and for a guide of 3 MB never more than a few minutes
        // (the import itself lasts some seconds).
        const QRegularExpressionMatch match = estimate.match(shown.at(i).TimeLeft);
        ASSERT_TRUE(match.hasMatch()) << shown.at(i).TimeLeft.toStdString();
        const int seconds = match.captured(1).toInt() * (match.captured(2) == QLatin1String("min") ? 60 : 1);
        EXPECT_GT(seconds, 0);
        EXPECT_LE(seconds, 300) << "at " << shown.at(i).Percent << "%";
        ++estimates;
    }
    EXPECT_TRUE(middle);
    EXPECT_GT(estimates, 0) << "no time left was ever shown";

    // The coverage table ends the dialog's text as it ends the log.
    EXPECT_TRUE(
        textAtEnd.contains(QStringLiteral("\n--------------Channel coverage: fr-kazer-2014.xml--------------\n")));
    EXPECT_TRUE(
        textAtEnd.contains(QStringLiteral("\nWARNING: Gone <- GONE.kazer.org: no programmes, the guide does not "
                                          "carry this XMLTV id")))
        << textAtEnd.toStdString();
    EXPECT_TRUE(textAtEnd.contains(QStringLiteral(" paired channels: "))) << textAtEnd.toStdString();
}

// A guide of its own channel with this many programmes, half an hour each from 2030-01-01.
QByteArray GeneratedGuide(const QString& channel, int programmes)
{
    QByteArray guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n<channel id=\"" + channel.toUtf8() +
                       "\"><display-name>" + channel.toUtf8() + "</display-name></channel>\n";
    const QDateTime first(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    const auto time = [](const QDateTime& at) { return at.toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8(); };
    for (int i = 0; i < programmes; ++i) {
        const QDateTime start = first.addSecs(i * 1800);
        guide += "<programme start=\"" + time(start) + " +0000\" stop=\"" + time(start.addSecs(1800)) +
                 " +0000\" channel=\"" + channel.toUtf8() + "\"><title>Programme " + QByteArray::number(i) +
                 "</title><desc>About programme " + QByteArray::number(i) + "</desc></programme>\n";
    }
    return guide + "</tv>\n";
}

// Over guides of very different sizes the bar goes over the whole run and never falls back at the next guide; the
// count ends with the programmes read, not with the server's import threads, and the wait for the server says
// what it waits for. After the run the bar and the status are gone.
TEST_F(ImportProgressTest, TheBarGoesOverAllTheGuidesOfTheRunAndTheCountEndsWithTheProgrammes)
{
    qputenv("TAVO_NOW_UTC", "2029-12-31T12:00");
    const int programmes[] = {3000, 150, 1200};
    QByteArray entries;
    TJobList jobs;
    for (int i = 0; i < 3; ++i) {
        const QString channel = QStringLiteral("ch%1.example").arg(i);
        const QString name = QStringLiteral("guide%1.xml").arg(i);
        QFile guide(DataFile(name));
        ASSERT_TRUE(guide.open(QIODevice::WriteOnly));
        guide.write(GeneratedGuide(channel, programmes[i]));
        entries += "<entry name=\"" + channel.toUtf8() + "\">" + QByteArray::number(562954319130058 + i) + "</entry>\n";
        TJobSettings job;
        job.GrabbedFile = name;
        jobs.append(job);
    }
    QFile pairings(DataFile(QStringLiteral("Pairings.xml")));
    ASSERT_TRUE(pairings.open(QIODevice::WriteOnly));
    pairings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings><section name=\"Channels\">\n" + entries +
                   "</section></settings>\n");
    pairings.close();
    XMLTVJobList() = jobs;
    GlobalSettings().EPGDestination = 1;
    GlobalSettings().IP = QStringLiteral("127.0.0.1");
    auto server = std::make_shared<TMemoryServer>();
    // The server still takes in what it got for a while: two import threads, then none.
    server->ImportThreads = {2, 2};
    TfrmTaskDialog* dialog = ShowMainWindowImportingInto(server);
    ASSERT_FALSE(HasFailure());
    auto* bar = Child<QProgressBar>(dialog, "pgbProgress");
    auto* count = Child<QLabel>(dialog, "lblCount");
    auto* activity = Child<QLabel>(dialog, "lblActivity");
    QList<int> values;
    QStringList countsAtValues;
    QObject::connect(bar, &QProgressBar::valueChanged, dialog, [&](int value) {
        if (dialog->Running() == TTaskKind::tkNone)
            return;
        values.append(value);
        countsAtValues.append(count->text());
    });
    // What the status says while the run goes on.
    QStringList statuses;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, dialog, [&] {
        if (activity->isVisible() && (statuses.isEmpty() || statuses.last() != activity->text()))
            statuses.append(activity->text());
    });
    watch.start(2);

    QString textAtEnd;
    QString countAtEnd;
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        QTRY_VERIFY_WITH_TIMEOUT(d->Running() == TTaskKind::tkNone, 120000);
        textAtEnd = d->Text();
        countAtEnd = count->text();
        QTimer::singleShot(0, d->findChild<QPushButton*>(QStringLiteral("btnOKCancel")), &QPushButton::click);
    });
    FBoxes.Answers = {TBoxAnswer::baYes};
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnTestImport"), Qt::LeftButton);
    watch.stop();

    ASSERT_EQ(ErrorType, 0) << textAtEnd.toStdString();
    ASSERT_FALSE(values.isEmpty());
    for (qsizetype i = 1; i < values.size(); ++i)
        EXPECT_GE(values.at(i), values.at(i - 1))
            << "the bar fell back after " << values.mid(0, i + 1).size() << " values";
    // The first two guides hold about 72% of the bytes: a bar per guide would have been full at the end of each. The
    // bar is full only within the last guide (its bytes are read somewhat ahead of its programmes).
    EXPECT_EQ(values.last(), 100);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (countsAtValues.at(i).toInt() <= 3000 + 150) {
            EXPECT_LE(values.at(i), 80) << "with " << countsAtValues.at(i).toStdString() << " programmes read";
        }
    }
    EXPECT_EQ(countAtEnd, QString::number(3000 + 150 + 1200));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Waiting for the media server to take in the guides: 2 import "
                                                 "threads running")))
        << statuses.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(activity->isVisible());
}

TEST_F(ImportProgressTest, GrabWindowShowsTheBytesDownloadedOfTheAnnouncedLength)
{
    // A server that announces 200 kB, sends half of it and then waits.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QPointer<QTcpSocket> client;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        client = server.nextPendingConnection();
        QObject::connect(client, &QTcpSocket::readyRead, client, [&] {
            if (!client->readAll().contains("\r\n\r\n"))
                return;
            client->write("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + QByteArray(100000, 'x'));
        });
    });
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    job.Grabber = QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(server.serverPort());
    XMLTVJobList() = {job};
    window = std::make_unique<TfrmMain>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TfrmTaskDialog* dialog = window->TaskDialog();

    QString shownBytes;
    int shownPercent = -1;
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        auto* bytes = d->findChild<QLabel*>(QStringLiteral("lblTimeLeft"));
        auto* bar = d->findChild<QProgressBar*>(QStringLiteral("pgbProgress"));
        QTRY_COMPARE_WITH_TIMEOUT(bytes->text(), QStringLiteral("100.0 kB of 200.0 kB"), 20000);
        shownBytes = bytes->text();
        shownPercent = bar->isVisible() ? bar->value() : -1;
        // The connection breaks: the download fails and keeps no file.
        client->abort();
    });
    FBoxes.Answers = {TBoxAnswer::baYes};
    FBoxes.OnShow = [&](const TBoxRequest& request) {
        if (request.Kind == TBoxKind::bkError)
            QTimer::singleShot(0, dialog, &QDialog::close);
    };
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnRunGrabbers"), Qt::LeftButton);

    EXPECT_EQ(shownBytes, QStringLiteral("100.0 kB of 200.0 kB"));
    EXPECT_EQ(shownPercent, 50);
    ASSERT_EQ(FBoxes.Shown.size(), 2);
    EXPECT_EQ(FBoxes.Shown.at(1).Kind, TBoxKind::bkError);
}

} // namespace
