/*
 * Shows a run's output lines in a read-only text box above a bottom row with the Cancel, Stop or
 * OK button, a count, a time-left or bytes label and two bars, of which only one shows at a time:
 * a sign of life that a half-second timer sweeps, and a percentage bar. An import or analysis is
 * set up by PrepareRun and closed out by RunEnded. A grab run goes through RunThreadsLinear, which
 * starts the owned grab sequence; that sequence's signals call GrabJobStarts for each job and
 * GrabThreadDone at the end. FKind tells every handler which run is under way, and so what the
 * button, Escape and the close box do.
 */
#include "ui/UTaskDialog.h"

#include "core/URunState.h"
#include "jobs/UGrabSequence.h"
#include "ui/UMessageBoxes.h"
#include "ui/USizeGripPanel.h"
#include "ui/UVisuals.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TfrmTaskDialog::TfrmTaskDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTaskDialog"));
    setWindowTitle(QStringLiteral("Importing EPG "));
    // Adds minimize and maximize buttons to the dialog's title bar.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    meInfo = new QPlainTextEdit(this);
    meInfo->setObjectName(QStringLiteral("meInfo"));
    meInfo->setReadOnly(true);
    meInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    meInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    meInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* pnlBottom = new TSizeGripPanel(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    btnOKCancel = new QPushButton(QStringLiteral("C&ancel"), pnlBottom);
    btnOKCancel->setObjectName(QStringLiteral("btnOKCancel"));
    lblCaption = new QLabel(QStringLiteral("Items processed:"), pnlBottom);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCount = new QLabel(QStringLiteral("Count"), pnlBottom);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setMinimumWidth(80);
    pgbNotDead = new QProgressBar(pnlBottom);
    pgbNotDead->setObjectName(QStringLiteral("pgbNotDead"));
    // The sign of life steps through 0 to 10 and wraps; StartSignOfLife sets the same maximum
    // again each time it starts.
    pgbNotDead->setRange(0, 10);
    pgbNotDead->setTextVisible(false);
    // The bars give way on a small screen, so that the row fits 1024x768 at scale 2.
    pgbNotDead->setMinimumWidth(48);
    pgbNotDead->setMaximumWidth(160);
    pgbProgress = new QProgressBar(pnlBottom);
    pgbProgress->setObjectName(QStringLiteral("pgbProgress"));
    pgbProgress->setRange(0, 100);
    pgbProgress->setMinimumWidth(48);
    pgbProgress->setMaximumWidth(160);
    lblTimeLeft = new QLabel(pnlBottom);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    // Wide enough for the longest text, so that the row does not jump as the texts change.
    lblTimeLeft->setMinimumWidth(lblTimeLeft->fontMetrics().horizontalAdvance(QStringLiteral("999.9 MB of 999.9 MB")));
    lblTimeLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnCopy = new QPushButton(QStringLiteral("&Copy"), pnlBottom);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    lblActivity = new QLabel(this);
    lblActivity->setObjectName(QStringLiteral("lblActivity"));
    lblActivity->setContentsMargins(6, 2, 6, 0);
    // A long line is cut to the dialog's width; it never widens the dialog.
    lblActivity->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblActivity->setTextFormat(Qt::PlainText);
    lblActivity->hide();
    auto* row = new QHBoxLayout(pnlBottom);
    row->setContentsMargins(4, 4, 20, 4);
    row->addWidget(btnOKCancel);
    row->addSpacing(12);
    row->addWidget(lblCaption);
    row->addWidget(lblCount);
    row->addStretch();
    row->addWidget(lblTimeLeft);
    row->addWidget(pgbNotDead);
    row->addWidget(pgbProgress);
    row->addWidget(btnCopy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(meInfo);
    layout->addWidget(lblActivity);
    layout->addWidget(pnlBottom);

    tiNotDead = new QTimer(this);
    tiNotDead->setObjectName(QStringLiteral("tiNotDead"));
    // Each tick moves the sign of life one of its 11 steps, so one sweep from left to right and
    // back to the start takes 5.5 seconds.
    tiNotDead->setInterval(500);
    connect(tiNotDead, &QTimer::timeout, this, &TfrmTaskDialog::NotDeadTick);
    connect(btnOKCancel, &QPushButton::clicked, this, &TfrmTaskDialog::ButtonClicked);
    // The whole text goes to the clipboard, and selecting it all marks what was copied.
    connect(btnCopy, &QPushButton::clicked, this, [this] {
        meInfo->selectAll();
        QApplication::clipboard()->setText(meInfo->toPlainText());
    });

    FGrabSequence = new TGrabSequence(this, this);
    // RunningJobChanged leads to GrabJobStarts for each job, and Ended to GrabThreadDone once the
    // run is over.
    connect(FGrabSequence, &TGrabSequence::RunningJobChanged, this, &TfrmTaskDialog::GrabJobStarts);
    connect(FGrabSequence, &TGrabSequence::Ended, this, &TfrmTaskDialog::GrabThreadDone);

    // The bar and the status start hidden, before the first run.
    ResetProgress();
    // This default size holds only until RestoreWindowPosition finds a stored size for the section
    // "frmTaskDialog".
    resize(640, 420);
    RestoreWindowPosition(this, true);
}

TfrmTaskDialog::~TfrmTaskDialog()
{
    // The place and size are stored when the dialog is destroyed, not each time it is closed.
    SaveWindowPosition(this, true);
}

void TfrmTaskDialog::ShowLine(const QString& text)
{
    AddLine(text);
}

void TfrmTaskDialog::ShowCount(uint64_t count)
{
    lblCount->setText(QString::number(count));
}

void TfrmTaskDialog::ShowProgress(const TProgress& progress)
{
    // HideProgress invalidates the clock, so the time left is measured from the first report of
    // each job or reading.
    if (!FProgressClock.isValid())
        FProgressClock.start();
    FEstimate.Update(progress.Done, progress.Total, FProgressClock.elapsed());
    // A grab shows the bytes downloaded; an import or analysis shows the estimated time left.
    const bool download = FKind == TTaskKind::tkGrab;
    if (download)
        lblTimeLeft->setText(TProgressEstimate::BytesText(progress.Done, progress.Total));
    else
        lblTimeLeft->setText(TProgressEstimate::TimeLeftText(FEstimate.MSecsLeft()));
    lblTimeLeft->show();
    if (!download)
        lblCount->setText(QString::number(progress.Items));
    // With no known total, the bar is neither shown nor moved.
    if (progress.Total <= 0)
        return;
    if (!download) {
        ShowBar(FEstimate.Percent());
        return;
    }
    // A download is one job of the run: the bar goes over all of them.
    const int jobs = qMax(1, static_cast<int>(JobList().size()));
    // With 3 jobs, RunningJobNo 1 and the running download at 50%, the bar is (100 + 50) / 3 = 50.
    ShowBar((FGrabSequence->RunningJobNo * 100 + FEstimate.Percent()) / jobs);
}

void TfrmTaskDialog::ShowBar(int percent)
{
    // The bar takes the place of the sign of life, which only says that something moves.
    StartSignOfLife(false);
    // Whatever a worker reports, the bar of one run never goes back.
    pgbProgress->setValue(qMax(pgbProgress->value(), percent));
    pgbProgress->show();
}

void TfrmTaskDialog::ShowStatus(const QString& text)
{
    // The full text is kept so that each resize can cut it again to the new width.
    FStatus = text;
    ShowElidedStatus();
    // An import or analysis says what it does only while it waits on something other than its reading.
    if (!text.isEmpty() && (FKind == TTaskKind::tkImport || FKind == TTaskKind::tkPairing)) {
        lblTimeLeft->clear();
        StartSignOfLife(true);
    }
}

void TfrmTaskDialog::ShowElidedStatus()
{
    // The label spans the dialog; while hidden it has no width of its own yet.
    const QMargins margins = lblActivity->contentsMargins();
    const int width = contentsRect().width() - margins.left() - margins.right();
    // An empty status gives an empty, hidden label; before the dialog has a width the text is
    // shown uncut. The tooltip always holds the full text.
    lblActivity->setText(FStatus.isEmpty() || width <= 0
                             ? FStatus
                             : lblActivity->fontMetrics().elidedText(FStatus, Qt::ElideRight, width));
    lblActivity->setToolTip(FStatus);
    lblActivity->setVisible(!FStatus.isEmpty());
}

void TfrmTaskDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Runs after the base handler, so that contentsRect() already has the new size.
    ShowElidedStatus();
}

void TfrmTaskDialog::HideProgress()
{
    // The bar's value stays, because it covers the whole run; only the estimate and the clock
    // begin again.
    FEstimate.Reset();
    FProgressClock.invalidate();
    pgbProgress->hide();
    lblTimeLeft->hide();
    lblTimeLeft->clear();
}

void TfrmTaskDialog::ResetProgress()
{
    HideProgress();
    // ShowBar never lowers the value, so this is the only way back to zero; without it a new run
    // would start at the last run's percent.
    pgbProgress->setValue(0);
    FStatus.clear();
    ShowElidedStatus();
}

void TfrmTaskDialog::AddLine(const QString& line)
{
    meInfo->appendPlainText(line);
}

QString TfrmTaskDialog::Text() const
{
    return meInfo->toPlainText();
}

void TfrmTaskDialog::ClearText()
{
    meInfo->clear();
}

TJobList& TfrmTaskDialog::JobList()
{
    return FGrabSequence->JobList;
}

void TfrmTaskDialog::RunThreadsLinear()
{
    setWindowTitle(QStringLiteral("Running Grabber(s)"));
    btnOKCancel->setText(QStringLiteral("&Stop"));
    btnOKCancel->setEnabled(true);
    btnOKCancel->show();
    lblCaption->setText(QStringLiteral("Jobs done:"));
    StartSignOfLife(true);
    btnCopy->hide();
    meInfo->clear();
    lblCount->setText(QStringLiteral("0"));
    ResetProgress();
    // An empty job list ends the run at once: the dialog is not shown and GrabRunEnded is not
    // emitted.
    if (JobList().isEmpty()) {
        RunEnded();
        return;
    }
    // FKind is set before the sequence starts, because GrabJobStarts checks it and may be called
    // as soon as the first job starts.
    FKind = TTaskKind::tkGrab;
    FGrabSequence->RunThreadsLinear();
    // While Silent is set, the call returns with the run under way; otherwise exec blocks until
    // the dialog closes, which CloseRequest refuses while the grab runs.
    if (!Silent)
        exec();
}

void TfrmTaskDialog::GrabJobStarts(int runningJobNo)
{
    // The number of the starting job equals the number of jobs already done, which is what "Jobs
    // done:" counts.
    lblCount->setText(QString::number(runningJobNo));
    // The next job's time and bytes then start from nothing, while the bar keeps its place in the
    // run.
    HideProgress();
    FStatus.clear();
    ShowElidedStatus();
    // Whatever the job before showed, the next one shows life from its start: a grabber may say nothing for hours.
    if (FKind == TTaskKind::tkGrab && runningJobNo < JobList().size())
        StartSignOfLife(true);
}

void TfrmTaskDialog::StopGrab()
{
    // A second Stop, Escape or close after the first does nothing.
    if (FKind != TTaskKind::tkGrab || FGrabSequence->StopRequested())
        return;
    FGrabSequence->RequestStop();
    btnOKCancel->setText(QStringLiteral("Stopping..."));
    // The button stays disabled until GrabThreadDone turns it into an enabled OK.
    btnOKCancel->setEnabled(false);
}

void TfrmTaskDialog::ButtonClicked()
{
    if (FKind == TTaskKind::tkGrab)
        StopGrab();
    else
        close();
}

void TfrmTaskDialog::GrabThreadDone()
{
    // FKind is cleared first, so that the OK button and the close box can close the dialog once
    // the message has been shown.
    FKind = TTaskKind::tkNone;
    StartSignOfLife(false);
    ResetProgress();
    btnCopy->show();
    btnOKCancel->setText(QStringLiteral("&OK"));
    btnOKCancel->setEnabled(true);
    btnOKCancel->show();
    lblCount->setText(QString::number(FGrabSequence->RunningJobNo));
    // A stop outranks an error, and an error outranks success; a nonzero ErrorType picks the error
    // box.
    if (FGrabSequence->StopRequested()) {
        InformationBox(this, FGrabSequence->StopOutcome());
    } else if (ErrorType != 0) {
        ErrorBox(this, GrabErrorText());
    } else {
        AddLine(QStringLiteral("Success!"));
        InformationBox(this, QStringLiteral("Succes!!"));
    }
    emit GrabRunEnded();
}

QString TfrmTaskDialog::GrabErrorText() const
{
    const QString failure = FGrabSequence->FailureText();
    // An interactive run writes no log: the dialog's own text is the whole story.
    return QStringLiteral("Error on Launching Grabber/URL download\r\n") +
           (failure.isEmpty() ? ErrorLine(ErrorType) : failure) +
           QStringLiteral("\r\n\r\nThe grab window shows everything the run wrote; Copy puts it on the clipboard.");
}

void TfrmTaskDialog::PrepareRun(const QString& caption, TTaskKind kind)
{
    setWindowTitle(caption);
    btnOKCancel->setText(QStringLiteral("&Cancel"));
    btnOKCancel->setEnabled(true);
    btnOKCancel->show();
    lblCaption->setText(QStringLiteral("Items processed:"));
    StartSignOfLife(true);
    btnCopy->hide();
    meInfo->clear();
    lblCount->setText(QStringLiteral("0"));
    ResetProgress();
    // FKind is set last, after the progress of any earlier run has been reset.
    FKind = kind;
}

void TfrmTaskDialog::RunEnded()
{
    FKind = TTaskKind::tkNone;
    // Clearing the worker means a later Cancel or close no longer reaches the finished thread.
    FWorker = nullptr;
    StartSignOfLife(false);
    ResetProgress();
    btnCopy->show();
    btnOKCancel->setText(QStringLiteral("&OK"));
    btnOKCancel->setEnabled(true);
    btnOKCancel->show();
}

void TfrmTaskDialog::StartSignOfLife(bool on)
{
    if (on) {
        pgbProgress->hide();
        pgbNotDead->show();
        // Started again, the timer would not tick while the calls come faster than its interval.
        if (tiNotDead->isActive())
            return;
        // A fresh start sweeps from the left, whatever the bar showed before.
        pgbNotDead->setMaximum(10);
        pgbNotDead->setValue(pgbNotDead->minimum());
        tiNotDead->start();
    } else {
        tiNotDead->stop();
        pgbNotDead->hide();
    }
}

void TfrmTaskDialog::NotDeadTick()
{
    const int next = pgbNotDead->value() + 1;
    // After the maximum, 10, the value wraps to the minimum, 0.
    pgbNotDead->setValue(next > pgbNotDead->maximum() ? pgbNotDead->minimum() : next);
}

bool TfrmTaskDialog::CloseRequest()
{
    switch (FKind) {
    case TTaskKind::tkGrab:
        // Escape or the close box is easily hit by mistake, and the grab may have run for hours.
        if (!FGrabSequence->StopRequested() &&
            ConfirmBox(this,
                       QStringLiteral("Stop the grab?\r\nThe running job is ended and the jobs after it are not run."),
                       true, false))
            StopGrab();
        return false;
    case TTaskKind::tkImport:
    case TTaskKind::tkPairing:
        if (FWorker)
            FWorker->requestInterruption();
        // ErrorType is set to 3, and false keeps the dialog open while the worker ends.
        ErrorType = 3;
        return false;
    case TTaskKind::tkNone:
        break;
    }
    // With no run under way, the close goes ahead.
    return true;
}

void TfrmTaskDialog::reject()
{
    // Escape and the window's close box come here, and so does close() through QDialog's close
    // handling.
    if (CloseRequest())
        QDialog::reject();
}
