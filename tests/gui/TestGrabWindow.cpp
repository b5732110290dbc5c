// The grab window while grabbers run: life shown after every kind of job, Stop, where a grabber's guide lands, and
// error boxes that say why a job failed.
#include "../ProcessGone.h"
#include "GuiFixture.h"

#include "core/UJobSettings.h"
#include "core/URunState.h"
#include "ui/UMain.h"
#include "ui/UTaskDialog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <memory>

namespace {

const QByteArray Guide = "<?xml version=\"1.0\"?>\n<tv><channel id=\"one\"/><programme start=\"20300101000000 +0000\" "
                         "channel=\"one\"><title>T</title></programme></tv>\n";
const QString BoxEnd =
    QStringLiteral("\r\n\r\nThe grab window shows everything the run wrote; Copy puts it on the clipboard.");

// Answers each request once with the whole guide.
class TGuideServer final : public QTcpServer
{
public:
    TGuideServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* client = nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, client, [client] {
                if (!client->readAll().contains("\r\n\r\n"))
                    return;
                client->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " +
                              QByteArray::number(Guide.size()) + "\r\n\r\n" + Guide);
                client->disconnectFromHost();
            });
        });
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(serverPort()); }
};

class GrabWindowTest : public GuiTest
{
protected:
    void TearDown() override
    {
        window.reset();
        GuiTest::TearDown();
    }

    static TJobSettings Job(const QString& grabber, const QString& file)
    {
        TJobSettings job;
        job.Grabber = grabber;
        job.GrabbedFile = file;
        return job;
    }

    // Runs the grabbers of XMLTVJobList in a main window opened on them; the box that ends the run closes the
    // grab window.
    void RunGrabbers()
    {
        window = std::make_unique<TfrmMain>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        dialog = window->TaskDialog();
        FBoxes.Shown.clear();
        FBoxes.Answers.prepend(TBoxAnswer::baYes);
        FBoxes.OnShow = [this](const TBoxRequest& request) {
            if (request.Kind == TBoxKind::bkError || request.Kind == TBoxKind::bkInformation)
                QTimer::singleShot(0, dialog, &QDialog::close);
        };
        QTest::mouseClick(Child<QPushButton>(window.get(), "btnRunGrabbers"), Qt::LeftButton);
    }

    pid_t ReadPid(const QString& name) const
    {
        QFile file(DataFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

    QString LastBox() const { return FBoxes.Shown.isEmpty() ? QString() : FBoxes.Shown.last().Text; }

    std::unique_ptr<TfrmMain> window;
    TfrmTaskDialog* dialog = nullptr;
};

// Stop, Escape and the close box (the last two after a Yes) each end the grabber and what it started, and the jobs
// after it do not run.
TEST_F(GrabWindowTest, StopEndsTheRunningGrabberAndWhatItStartedAndSkipsTheRest)
{
    WriteScript(QStringLiteral("slow.sh"), "cd \"$(dirname \"$0\")\"\nsleep 300 &\necho $! > child.pid\n"
                                           "echo $$ > grabber.pid\nwait");
    WriteScript(QStringLiteral("after.sh"), "cd \"$(dirname \"$0\")\"\necho ran > after.txt\necho '<tv/>' > \"$1\"");
    enum class TWay { Button, Escape, CloseBox };
    for (const TWay way : {TWay::Button, TWay::Escape, TWay::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        for (const char* name : {"grabber.pid", "child.pid", "after.txt"})
            QFile::remove(DataFile(QLatin1String(name)));
        TJobSettings after = Job(QStringLiteral("after.sh"), QStringLiteral("a.xml"));
        after.GrabberParameters = QStringLiteral("a.xml");
        XMLTVJobList() = {Job(QStringLiteral("slow.sh"), QStringLiteral("tv.xml")), after, after};
        pid_t grabber = 0;
        pid_t child = 0;
        QString stopping;
        WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(DataFile(QStringLiteral("grabber.pid"))).size() > 0, 20000);
            grabber = ReadPid(QStringLiteral("grabber.pid"));
            child = ReadPid(QStringLiteral("child.pid"));
            auto* stop = d->findChild<QPushButton*>(QStringLiteral("btnOKCancel"));
            switch (way) {
            case TWay::Button:
                QTest::mouseClick(stop, Qt::LeftButton);
                break;
            case TWay::Escape:
                FBoxes.Answers = {TBoxAnswer::baYes};
                QTest::keyClick(d, Qt::Key_Escape);
                break;
            case TWay::CloseBox:
                FBoxes.Answers = {TBoxAnswer::baYes};
                d->close();
                break;
            }
            // The worker needs a moment to end its grabber: meanwhile the button says so and cannot be pressed.
            stopping = stop->text() + (stop->isEnabled() ? QStringLiteral(" enabled") : QString());
        });
        RunGrabbers();

        ASSERT_GT(grabber, 0);
        ASSERT_GT(child, 0);
        EXPECT_EQ(stopping, QStringLiteral("Stopping..."));
        EXPECT_EQ(ErrorType, 3);
        EXPECT_EQ(LastBox(), QStringLiteral("Stopped: job 1 of 3 ended, 2 not run"));
        EXPECT_EQ(FBoxes.Shown.last().Kind, TBoxKind::bkInformation);
        EXPECT_TRUE(ProcessGone(grabber, 5000)) << "the grabber " << grabber << " still runs";
        EXPECT_TRUE(ProcessGone(child, 5000)) << "the grabber's helper " << child << " still runs";
        if (!ProcessGone(child, 0))
            ::kill(child, SIGKILL);
        EXPECT_FALSE(QFile::exists(DataFile(QStringLiteral("after.txt"))));
        const QStringList lines = dialog->Text().split(QLatin1Char('\n'));
        EXPECT_TRUE(lines.contains(QStringLiteral("Stopped: ") + DataFile(QStringLiteral("slow.sh"))));
        EXPECT_EQ(lines.last(), QStringLiteral("Stopped: job 1 of 3 ended, 2 not run"));
        EXPECT_EQ(Child<QPushButton>(dialog, "btnOKCancel")->text(), QStringLiteral("&OK"));
    }
}

// After a download the next job, a grabber that says one line and then nothing for a long time, still shows that it
// runs: the sign of life moves again and the grabber's last line shows.
TEST_F(GrabWindowTest, AfterADownloadTheNextGrabberShowsLifeAndItsLastLine)
{
    TGuideServer server;
    // Its line is longer than the window is wide.
    const QString line = QStringLiteral("fetching day 1 of 7 for ") + QString(400, QLatin1Char('x'));
    WriteScript(QStringLiteral("quiet.sh"), "cd \"$(dirname \"$0\")\"\necho '" + line.toUtf8() +
                                                "'\n"
                                                "while [ ! -e release ]; do sleep 0.01; done\necho '<tv/>' > two.xml");
    XMLTVJobList() = {Job(server.Url(), QStringLiteral("one.xml")),
                      Job(QStringLiteral("quiet.sh"), QStringLiteral("two.xml"))};
    QString activity;
    QString fullLine;
    int widthBefore = 0;
    int widthWhile = 0;
    bool lifeShown = false;
    bool lifeMoves = false;
    bool barHidden = false;
    int runShare = -1;
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        auto* label = d->findChild<QLabel*>(QStringLiteral("lblActivity"));
        auto* life = d->findChild<QProgressBar*>(QStringLiteral("pgbNotDead"));
        auto* bar = d->findChild<QProgressBar*>(QStringLiteral("pgbProgress"));
        widthBefore = d->width();
        QTRY_VERIFY_WITH_TIMEOUT(label->toolTip() == line, 20000);
        activity = label->isVisible() ? label->text() : QString();
        fullLine = label->toolTip();
        widthWhile = d->width();
        // Documentation: the window while a grabber runs, when asked for (TAVO_SCREENSHOT_DIR).
        const QString folder = qEnvironmentVariable("TAVO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            d->grab().save(folder + QStringLiteral("/grab-window-running.png"));
        lifeShown = life->isVisible();
        barHidden = !bar->isVisible();
        // The bar goes over the run: the download was the first of two jobs.
        runShare = bar->value();
        const int before = life->value();
        QTRY_VERIFY_WITH_TIMEOUT(life->value() != before, 5000);
        lifeMoves = true;
        QFile release(DataFile(QStringLiteral("release")));
        release.open(QIODevice::WriteOnly);
    });
    RunGrabbers();

    // The line is cut to the window's width, whole in its tooltip, and the window keeps its size.
    EXPECT_TRUE(activity.startsWith(QStringLiteral("fetching day 1 of 7 for xxx"))) << activity.toStdString();
    EXPECT_TRUE(activity.endsWith(QChar(0x2026))) << activity.toStdString();
    EXPECT_LT(activity.size(), line.size());
    EXPECT_EQ(fullLine, line);
    EXPECT_EQ(widthWhile, widthBefore);
    EXPECT_TRUE(lifeShown);
    EXPECT_TRUE(lifeMoves);
    EXPECT_TRUE(barHidden);
    EXPECT_EQ(runShare, 50);
    EXPECT_EQ(LastBox(), QStringLiteral("Succes!!"));
    // The run has ended: neither the bar nor a status stays behind.
    EXPECT_FALSE(Child<QLabel>(dialog, "lblActivity")->isVisible());
    EXPECT_EQ(Child<QProgressBar>(dialog, "pgbProgress")->value(), 0);
}

// A grabber told to write "tv.xml" writes it into the data folder, where the import looks for it, whatever folder
// the program was started in.
TEST_F(GrabWindowTest, GrabberWithARelativeOutputNameWritesIntoTheDataFolder)
{
    QTemporaryDir elsewhere;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    WriteScript(QStringLiteral("relative.sh"), "echo '<tv/>' > \"$1\"");
    TJobSettings job = Job(QStringLiteral("relative.sh"), QStringLiteral("tv.xml"));
    job.GrabberParameters = QStringLiteral("tv.xml");
    XMLTVJobList() = {job};
    RunGrabbers();
    QDir::setCurrent(before);

    EXPECT_EQ(LastBox(), QStringLiteral("Succes!!"));
    EXPECT_EQ(ErrorType, 0);
    EXPECT_TRUE(QFile::exists(DataFile(QStringLiteral("tv.xml"))));
    EXPECT_FALSE(QFile::exists(elsewhere.filePath(QStringLiteral("tv.xml"))));
}

// The error box says which job failed and why, and points to the window's own text, as an interactive run writes
// no log.
TEST_F(GrabWindowTest, ErrorBoxNamesTheReasonAndOffersTheWindowsOwnText)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString downURL = QStringLiteral("http://127.0.0.1:%1/guide.xml").arg(closed.serverPort());
    closed.close();
    WriteScript(QStringLiteral("idle.sh"), "echo 'nothing new today'");
    WriteScript(QStringLiteral("fails.sh"), "exit 2");
    QFile plain(DataFile(QStringLiteral("plain.sh")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("#!/bin/sh\necho '<tv/>' > tv.xml\n");
    plain.close();
    const QString lookedFor = QStringLiteral(" (looked for ") + DataFile(QStringLiteral("tv.xml")) + QLatin1Char(')');
    const struct
    {
        const char* Name;
        TJobSettings Job;
        bool OldGuide;
        QString Reason;
    } cases[] = {
        {"not executable", Job(QStringLiteral("plain.sh"), QStringLiteral("tv.xml")), false,
         QStringLiteral("the grabber could not be started: the program is not executable (it lacks the permission "
                        "to run): ") +
             DataFile(QStringLiteral("plain.sh"))},
        {"writes nothing", Job(QStringLiteral("idle.sh"), QStringLiteral("tv.xml")), false,
         QStringLiteral("the grabber ended without writing tv.xml") + lookedFor},
        {"leaves the guide as it was", Job(QStringLiteral("idle.sh"), QStringLiteral("tv.xml")), true,
         QStringLiteral("the grabber left tv.xml unchanged") + lookedFor},
        {"fails and writes nothing", Job(QStringLiteral("fails.sh"), QStringLiteral("tv.xml")), false,
         QStringLiteral("the grabber ended with exit code 2 without writing tv.xml") + lookedFor},
        {"server down", Job(downURL, QStringLiteral("tv.xml")), false, QStringLiteral("cannot reach the server: ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DataFile(QStringLiteral("tv.xml")));
        if (c.OldGuide) {
            QFile old(DataFile(QStringLiteral("tv.xml")));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(Guide);
        }
        XMLTVJobList() = {c.Job};
        RunGrabbers();
        ASSERT_EQ(FBoxes.Shown.size(), 2);
        EXPECT_EQ(FBoxes.Shown.last().Kind, TBoxKind::bkError);
        const QString head = QStringLiteral("Error on Launching Grabber/URL download\r\nJob 1 of 1: ");
        if (c.Job.Grabber == downURL) {
            EXPECT_TRUE(LastBox().startsWith(head + c.Reason)) << LastBox().toStdString();
            EXPECT_TRUE(LastBox().contains(QStringLiteral("Connection refused"))) << LastBox().toStdString();
            EXPECT_TRUE(LastBox().endsWith(BoxEnd));
        } else {
            EXPECT_EQ(LastBox(), head + c.Reason + BoxEnd);
        }
        EXPECT_FALSE(LastBox().contains(QStringLiteral("LOG")));
        EXPECT_FALSE(LastBox().contains(QStringLiteral("GetLastError")));
        EXPECT_FALSE(dialog->Text().contains(QStringLiteral("Success!")));
        EXPECT_NE(ErrorType, 0);
    }
}

} // namespace
