// The progress dialog in the three runs of the main window: a grab run, a test import and a channel analysis.
#include "FakeDVBViewer.h"
#include "GuiFixture.h"

#include "core/UJobSettings.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "jobs/UGrabSequence.h"
#include "pairing/UChannels.h"
#include "ui/UMain.h"
#include "ui/UTaskDialog.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// A worker that reports a line and then waits until it is told to stop or released (or ends at once).
class TWaitingThread final : public TVisualThread
{
public:
    TWaitingThread(TProgressObserver* observer, bool wait, const std::atomic<bool>* released = nullptr)
        : TVisualThread(observer, QThread::NormalPriority), FWait(wait), FReleased(released)
    {
    }

protected:
    void run() override
    {
        ShowLine(QStringLiteral("Reading channels"));
        ShowCount(42);
        while (FWait && !isInterruptionRequested() && !(FReleased && *FReleased))
            QThread::msleep(2);
    }

private:
    bool FWait;
    const std::atomic<bool>* FReleased;
};

// A worker that fails at once with an error code and its reason.
class TFailingThread final : public TVisualThread
{
public:
    TFailingThread(TProgressObserver* observer, int32_t code, QString reason)
        : TVisualThread(observer, QThread::NormalPriority), FCode(code), FReason(std::move(reason))
    {
    }

protected:
    void run() override { Fail(FCode, FReason); }

private:
    int32_t FCode;
    QString FReason;
};

// The busy cursor's shape, or the arrow when none is set.
Qt::CursorShape OverrideCursor()
{
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
}

class TaskDialogTest : public GuiTest
{
protected:
    void Open(TMainWindowServices services = {})
    {
        window = std::make_unique<TfrmMain>(std::move(services));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        dialog = window->TaskDialog();
    }
    QPushButton* DialogButton(const char* name) { return Child<QPushButton>(dialog, name); }

    void TearDown() override
    {
        window.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<TfrmMain> window;
    TfrmTaskDialog* dialog = nullptr;
};

// Closing the window or Escape asks whether to stop: a No lets the grab go on.
TEST_F(TaskDialogTest, GrabRunShowsTheLinesAsksBeforeItStopsAndEndsWithSuccess)
{
    WriteScript(QStringLiteral("grab.sh"),
                "echo 'fetching day 1'\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done\necho '<tv/>' > \"$2\"");
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    job.Grabber = QStringLiteral("grab.sh");
    job.GrabberParameters =
        DataFile(QStringLiteral("release")) + QStringLiteral(" ") + DataFile(QStringLiteral("tv.xml"));
    TJobSettings fileOnly;
    fileOnly.GrabbedFile = QStringLiteral("other.xml");
    XMLTVJobList() = {job, fileOnly};
    Open();

    bool keptRunning = false;
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Running Grabber(s)"));
        auto* stop = d->findChild<QPushButton*>(QStringLiteral("btnOKCancel"));
        EXPECT_TRUE(stop->isVisible());
        EXPECT_EQ(stop->text(), QStringLiteral("&Stop"));
        EXPECT_FALSE(d->findChild<QPushButton*>(QStringLiteral("btnCopy"))->isVisible());
        EXPECT_TRUE(d->findChild<QProgressBar*>(QStringLiteral("pgbNotDead"))->isVisible());
        // The grabber's own lines show while it runs.
        QTRY_VERIFY(d->Text().split(QLatin1Char('\n')).contains(QStringLiteral("   fetching day 1")));
        d->close();
        QTest::keyClick(d, Qt::Key_Escape);
        keptRunning = d->isVisible() && d->GrabRunning() && !d->GrabSequence()->StopRequested();
        QFile release(DataFile(QStringLiteral("release")));
        release.open(QIODevice::WriteOnly);
    });
    FBoxes.Answers = {TBoxAnswer::baYes};
    FBoxes.OnShow = [&](const TBoxRequest& request) {
        if (request.Text == QStringLiteral("Succes!!"))
            QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("btnOKCancel")), &QPushButton::click);
    };
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnRunGrabbers"), Qt::LeftButton);

    EXPECT_TRUE(keptRunning);
    const QString stopQuestion =
        QStringLiteral("Stop the grab?\r\nThe running job is ended and the jobs after it are not run.");
    ASSERT_EQ(FBoxes.Shown.size(), 4);
    EXPECT_TRUE(FBoxes.Shown.at(0).Text.startsWith(
        QStringLiteral("Running the grabbers can take quite some time (hours) with a huge EPG.\r\nStop in the grab "
                       "window ends the running job and skips the rest.")));
    for (const int asked : {1, 2}) {
        EXPECT_EQ(FBoxes.Shown.at(asked).Text, stopQuestion);
        EXPECT_TRUE(FBoxes.Shown.at(asked).DefaultNo);
    }
    EXPECT_EQ(FBoxes.Shown.at(3).Text, QStringLiteral("Succes!!"));
    EXPECT_FALSE(dialog->isVisible());
    const QStringList lines = dialog->Text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.first(), QStringLiteral("Running: ") + DataFile(QStringLiteral("grab.sh")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Finished: ") + DataFile(QStringLiteral("grab.sh"))));
    EXPECT_EQ(lines.last(), QStringLiteral("Success!"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblCount")->text(), QStringLiteral("1"));
    EXPECT_EQ(DialogButton("btnOKCancel")->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(QFile::exists(DataFile(QStringLiteral("tv.xml"))));
}

TEST_F(TaskDialogTest, FailedGrabberEndsTheRunWithTheErrorBox)
{
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    job.Grabber = QStringLiteral("missing-grabber");
    XMLTVJobList() = {job};
    Open();
    FBoxes.Answers = {TBoxAnswer::baYes};
    FBoxes.OnShow = [&](const TBoxRequest& request) {
        if (request.Kind == TBoxKind::bkError)
            QTimer::singleShot(0, dialog, &QDialog::close);
    };
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnRunGrabbers"), Qt::LeftButton);
    ASSERT_EQ(FBoxes.Shown.size(), 2);
    EXPECT_EQ(FBoxes.Shown.at(1).Text,
              QStringLiteral("Error on Launching Grabber/URL download\r\nJob 1 of 1: the grabber program was not "
                             "found: ") +
                  DataFile(QStringLiteral("missing-grabber")) +
                  QStringLiteral("\r\n\r\nThe grab window shows everything the run wrote; Copy puts it on the "
                                 "clipboard."));
    EXPECT_FALSE(dialog->Text().contains(QStringLiteral("Success!")));
}

TEST_F(TaskDialogTest, CancellingATestImportAsksTheWorkerToStopAndReportsCancelled)
{
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList() = {job};
    GlobalSettings().EPGDestination = 1; // the media server: DVBViewer is never started
    QList<TImportFile> handed;
    TMainWindowServices services;
    services.CreateImportThread = [&](const QList<TImportFile>& files, TProgressObserver* observer) {
        handed = files;
        return new TWaitingThread(observer, true);
    };
    Open(services);

    bool keptOpen = false;
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Importing EPG"));
        EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("btnOKCancel"))->text(), QStringLiteral("&Cancel"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnOKCancel")), Qt::LeftButton);
        keptOpen = d->isVisible();
        EXPECT_EQ(ErrorType, 3);
    });
    FBoxes.Answers = {TBoxAnswer::baYes};
    FBoxes.OnShow = [&](const TBoxRequest& request) {
        if (request.Kind == TBoxKind::bkError)
            QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("btnOKCancel")), &QPushButton::click);
    };
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnTestImport"), Qt::LeftButton);

    EXPECT_TRUE(keptOpen);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed.at(0).FileName, QStringLiteral("tv.xml"));
    ASSERT_EQ(FBoxes.Shown.size(), 2);
    EXPECT_TRUE(FBoxes.Shown.at(0).DefaultNo);
    EXPECT_EQ(FBoxes.Shown.at(1).Text, QStringLiteral("Error on importing EPG\r\nERROR: Cancelled by user"));
    EXPECT_FALSE(window->ImportEPGThreadIsRunning);
    // The clean-up empties the dialog's text once it is closed.
    EXPECT_TRUE(dialog->Text().isEmpty());
}

// The error code alone says little ("http GET" for a server that is down): the box adds the worker's reason.
TEST_F(TaskDialogTest, ImportAndAnalysisErrorBoxesNameTheWorkersReason)
{
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList() = {job};
    GlobalSettings().EPGDestination = 1;
    const QString reason = QStringLiteral("Get Error: InternetOpenUrl failed. GetLastError = 7 (connection refused)");
    TMainWindowServices services;
    services.CreateImportThread = [&](const QList<TImportFile>&, TProgressObserver* observer) {
        return new TFailingThread(observer, 25, reason);
    };
    services.CreatePairingThread = [&](const QList<TImportFile>&, TProgressObserver* observer) {
        return new TFailingThread(observer, 25, reason);
    };
    Open(services);
    FBoxes.OnShow = [&](const TBoxRequest& request) {
        if (request.Kind == TBoxKind::bkError)
            QTimer::singleShot(0, dialog->findChild<QPushButton*>(QStringLiteral("btnOKCancel")), &QPushButton::click);
    };
    for (const char* button : {"btnTestImport", "btnChannelPairing"}) {
        SCOPED_TRACE(button);
        FBoxes.Shown.clear();
        FBoxes.Answers = {TBoxAnswer::baYes};
        QTest::mouseClick(Child<QPushButton>(window.get(), button), Qt::LeftButton);
        ASSERT_EQ(FBoxes.Shown.size(), 2);
        const QString heading = QLatin1String(button) == QLatin1String("btnTestImport")
                                    ? QStringLiteral("Error on importing EPG")
                                    : QStringLiteral("Error on Analyzing files");
        EXPECT_EQ(FBoxes.Shown.at(1).Text,
                  heading + QStringLiteral("\r\nERROR: DVBViewer Media Server http GET\r\n") + reason);
    }
}

TEST_F(TaskDialogTest, ChannelPairingStartsDVBViewerMinimisesItAndClosesItAfterTheAnalysis)
{
    TFakeDVBViewer dvbviewer;
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList() = {job};
    GlobalSettings().DVBViewerFileName = QStringLiteral("/opt/dvbviewer/DVBViewer.exe");
    int cleared = 0;
    bool pairingWindowOpened = false;
    QString progressAtEnd;
    TMainWindowServices services;
    services.CreatePairingThread = [](const QList<TImportFile>&, TProgressObserver* observer) {
        return new TWaitingThread(observer, false);
    };
    services.ClearChannelLists = [&] { ++cleared; };
    services.ShowPairingWindow = [&](QWidget*) {
        pairingWindowOpened = true;
        return true;
    };
    Open(services);
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        QTRY_VERIFY(d->Running() == TTaskKind::tkNone);
        progressAtEnd = d->Text();
        d->close();
    });
    FBoxes.Answers = {TBoxAnswer::baYes};
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnChannelPairing"), Qt::LeftButton);

    EXPECT_EQ(dvbviewer.Launched, QStringList{QStringLiteral("/opt/dvbviewer/DVBViewer.exe")});
    EXPECT_EQ(dvbviewer.Commands, (QList<int>{DVBViewerCmdMinimize, DVBViewerCmdClose}));
    EXPECT_EQ(progressAtEnd, QStringLiteral("Reading channels\nSuccess!\nDVBViewer closed successfully"));
    EXPECT_TRUE(pairingWindowOpened);
    EXPECT_TRUE(window->PairingsSaved);
    EXPECT_EQ(cleared, 2);
}

// With the media server as the destination the channel list comes from the server: DVBViewer is neither started
// nor asked about, and the question says what happens.
TEST_F(TaskDialogTest, ChannelPairingForTheMediaServerLeavesDVBViewerAlone)
{
    TFakeDVBViewer dvbviewer;
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList() = {job};
    GlobalSettings().EPGDestination = 1;
    GlobalSettings().DVBViewerFileName.clear();
    bool pairingWindowOpened = false;
    TMainWindowServices services;
    services.CreatePairingThread = [](const QList<TImportFile>&, TProgressObserver* observer) {
        return new TWaitingThread(observer, false);
    };
    services.ShowPairingWindow = [&](QWidget*) {
        pairingWindowOpened = true;
        return true;
    };
    Open(services);
    WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
        QTRY_VERIFY(d->Running() == TTaskKind::tkNone);
        d->close();
    });
    FBoxes.Answers = {TBoxAnswer::baYes};
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnChannelPairing"), Qt::LeftButton);

    EXPECT_TRUE(dvbviewer.Launched.isEmpty());
    EXPECT_TRUE(dvbviewer.Commands.isEmpty());
    ASSERT_FALSE(FBoxes.Shown.isEmpty());
    EXPECT_TRUE(FBoxes.Shown.at(0).Text.contains(QStringLiteral("read the media server's channel list")))
        << FBoxes.Shown.at(0).Text.toStdString();
    EXPECT_TRUE(pairingWindowOpened);
}

// Starting DVBViewer and the analysis show the busy cursor and a status text; a DVBViewer without channels
// is reported before the pairing window opens with an empty tree.
TEST_F(TaskDialogTest, ChannelPairingShowsItsWaitsAndSaysWhenDVBViewerHasNoChannels)
{
    TFakeDVBViewer dvbviewer;
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList() = {job};
    GlobalSettings().DVBViewerFileName = QStringLiteral("/opt/dvbviewer/DVBViewer.exe");
    std::atomic<bool> released{false};
    QStringList boxesBeforeWindow;
    TMainWindowServices services;
    services.CreatePairingThread = [&released](const QList<TImportFile>&, TProgressObserver* observer) {
        return new TWaitingThread(observer, true, &released);
    };
    services.ShowPairingWindow = [&](QWidget*) {
        boxesBeforeWindow = FBoxes.Texts();
        return false;
    };
    Open(services);
    auto* status = Child<QLabel>(window.get(), "lblStatus");
    const QString noChannels = QString::fromLatin1(NoDVBViewerChannelsText);
    for (const int channels : {0, 1}) {
        SCOPED_TRACE(channels);
        ClearDVBVChannels();
        for (int i = 0; i < channels; ++i)
            DVBVChannels().Add(std::make_unique<TDVBVChannel>());
        dvbviewer.Running = false;
        released = false;
        FBoxes.Shown.clear();
        QPair<QString, Qt::CursorShape> launching, analysing;
        dvbviewer.OnLaunch = [&] { launching = {status->text(), OverrideCursor()}; };
        WhenModal<TfrmTaskDialog>([&](TfrmTaskDialog* d) {
            analysing = {status->text(), OverrideCursor()};
            released = true;
            QTRY_VERIFY(d->Running() == TTaskKind::tkNone);
            d->close();
        });
        FBoxes.Answers = {TBoxAnswer::baYes};
        QTest::mouseClick(Child<QPushButton>(window.get(), "btnChannelPairing"), Qt::LeftButton);

        EXPECT_EQ(launching, qMakePair(QStringLiteral("Starting DVBViewer..."), Qt::WaitCursor));
        EXPECT_EQ(analysing.second, Qt::BusyCursor);
        EXPECT_TRUE(analysing.first.startsWith(QStringLiteral("Analyzing"))) << analysing.first.toStdString();
        EXPECT_EQ(boxesBeforeWindow.contains(noChannels), channels == 0);
        EXPECT_TRUE(status->text().isEmpty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    ClearDVBVChannels();
}

TEST_F(TaskDialogTest, ChannelPairingRefusesAWrongDVBViewer)
{
    TFakeDVBViewer dvbviewer;
    dvbviewer.Running = true;
    dvbviewer.Folder = QStringLiteral("/elsewhere/");
    TJobSettings job;
    job.GrabbedFile = QStringLiteral("tv.xml");
    XMLTVJobList() = {job};
    GlobalSettings().DVBViewerFileName = QStringLiteral("/opt/dvbviewer/DVBViewer.exe");
    Open();
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnChannelPairing"), Qt::LeftButton);
    EXPECT_EQ(FBoxes.Texts(), QStringList{QStringLiteral("Connected to a wrong DVBViewer.exe:\r\n/elsewhere/")});
}

TEST_F(TaskDialogTest, CopyPutsTheWholeTextOnTheClipboard)
{
    Open();
    dialog->AddLine(QStringLiteral("one"));
    dialog->AddLine(QStringLiteral("two"));
    DialogButton("btnCopy")->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\ntwo"));
}

} // namespace
