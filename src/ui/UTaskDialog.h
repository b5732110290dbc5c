#pragma once

#include "core/UJobSettings.h"
#include "jobs/UProgressEstimate.h"
#include "jobs/UVThread.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class TGrabSequence;

// What the progress dialog is showing.
enum class TTaskKind { tkNone, tkGrab, tkImport, tkPairing };

// The progress dialog of grab runs, imports and the channel analysis: the workers' lines and counts, what the
// worker does now, one bar over the whole run (or a sign of life while nothing else moves), and the close rules:
// an import or analysis is asked to stop; a grab run is stopped by its Stop button, or after a question by
// Escape or the window's close box. Closing only hides it; it is made once and reused by every run.
class TfrmTaskDialog final : public QDialog, public TProgressObserver
{
    Q_OBJECT

public:
    explicit TfrmTaskDialog(QWidget* parent = nullptr);
    ~TfrmTaskDialog() override;

    void ShowLine(const QString& text) override;
    void ShowCount(uint64_t count) override;
    // A reading: the share of the file read and the time left; a download: the bytes of the total.
    void ShowProgress(const TProgress& progress) override;
    void ShowStatus(const QString& text) override;

    // The grab run: fill JobList() with every job that has a grabber, then call RunThreadsLinear, which shows
    // the dialog modally until the user closes it after the run. StopGrab ends the running job and skips the rest.
    TJobList& JobList();
    void RunThreadsLinear();
    bool GrabRunning() const { return FKind == TTaskKind::tkGrab; }
    TGrabSequence* GrabSequence() const { return FGrabSequence; }
    void StopGrab();

    // Sets the dialog up for an import or analysis run of worker: caption, "&Cancel", the sign of life on,
    // the copy button hidden and the text cleared.
    void PrepareRun(const QString& caption, TTaskKind kind);
    void SetWorker(QThread* worker) { FWorker = worker; }
    // The end of an import or analysis (from its end handler): sign of life off, copy shown, "&OK".
    void RunEnded();
    TTaskKind Running() const { return FKind; }

    void AddLine(const QString& line);
    QString Text() const;
    void ClearText();

signals:
    // A grab run is over and its message has been shown.
    void GrabRunEnded();

protected:
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Every close request (Escape, the window's close box, the button after a run) comes here. False: it stays
    // open.
    bool CloseRequest();
    void ButtonClicked();
    void GrabJobStarts(int runningJobNo);
    void GrabThreadDone();
    QString GrabErrorText() const;
    // The sign of life and the bar take each other's place.
    void StartSignOfLife(bool on);
    void NotDeadTick();
    // Between two jobs of a grab run: the bar and the bytes go until the next download shows its own.
    void HideProgress();
    // At the start and the end of a run: the bar begins again from nothing.
    void ResetProgress();
    void ShowBar(int percent);
    void ShowElidedStatus();

    QPlainTextEdit* meInfo = nullptr;
    QPushButton* btnOKCancel = nullptr;
    QLabel* lblCaption = nullptr;
    QLabel* lblCount = nullptr;
    QProgressBar* pgbNotDead = nullptr;
    QProgressBar* pgbProgress = nullptr;
    QLabel* lblTimeLeft = nullptr;
    QLabel* lblActivity = nullptr;
    QPushButton* btnCopy = nullptr;
    QTimer* tiNotDead = nullptr;
    TGrabSequence* FGrabSequence = nullptr;
    TTaskKind FKind = TTaskKind::tkNone;
    QPointer<QThread> FWorker;
    TProgressEstimate FEstimate;
    QElapsedTimer FProgressClock;
    QString FStatus;
};
