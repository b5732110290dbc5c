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
    pgbNotDead->setRange(0, 10);
    pgbNotDead->setTextVisible(false);
    pgbNotDead->setFixedWidth(160);
    pgbProgress = new QProgressBar(pnlBottom);
    pgbProgress->setObjectName(QStringLiteral("pgbProgress"));
    pgbProgress->setRange(0, 100);
    pgbProgress->setFixedWidth(160);
    lblTimeLeft = new QLabel(pnlBottom);
    lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    // Wide enough for the longest text, so that the row does not jump as the texts change.
    lblTimeLeft->setMinimumWidth(lblTimeLeft->fontMetrics().horizontalAdvance(QStringLiteral("999.9 MB of 999.9 MB")));
    lblTimeLeft->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    btnCopy = new QPushButton(QStringLiteral("&Copy"), pnlBottom);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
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
    layout->addWidget(pnlBottom);

    tiNotDead = new QTimer(this);
    tiNotDead->setObjectName(QStringLiteral("tiNotDead"));
    tiNotDead->setInterval(500);
    connect(tiNotDead, &QTimer::timeout, this, &TfrmTaskDialog::NotDeadTick);
    connect(btnOKCancel, &QPushButton::clicked, this, &TfrmTaskDialog::close);
    connect(btnCopy, &QPushButton::clicked, this, [this] {
        meInfo->selectAll();
        QApplication::clipboard()->setText(meInfo->toPlainText());
    });

    FGrabSequence = new TGrabSequence(this, this);
    connect(FGrabSequence, &TGrabSequence::RunningJobChanged, this, [this](int runningJobNo) {
        lblCount->setText(QString::number(runningJobNo));
        HideProgress();
    });
    connect(FGrabSequence, &TGrabSequence::Ended, this, &TfrmTaskDialog::GrabThreadDone);

    HideProgress();
    resize(640, 420);
    RestoreWindowPosition(this, true);
}

TfrmTaskDialog::~TfrmTaskDialog()
{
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
    if (!FProgressClock.isValid())
        FProgressClock.start();
    FEstimate.Update(progress.Done, progress.Total, FProgressClock.elapsed());
    const bool download = FKind == TTaskKind::tkGrab;
    if (download)
        lblTimeLeft->setText(TProgressEstimate::BytesText(progress.Done, progress.Total));
    else
        lblTimeLeft->setText(TProgressEstimate::TimeLeftText(FEstimate.MSecsLeft()));
    lblTimeLeft->show();
    if (!download)
        lblCount->setText(QString::number(progress.Items));
    if (progress.Total <= 0)
        return;
    // The bar takes the place of the sign of life, which only says that something moves.
    StartSignOfLife(false);
    pgbProgress->setValue(FEstimate.Percent());
    pgbProgress->show();
}

void TfrmTaskDialog::HideProgress()
{
    FEstimate.Reset();
    FProgressClock.invalidate();
    pgbProgress->hide();
    pgbProgress->setValue(0);
    lblTimeLeft->hide();
    lblTimeLeft->clear();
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
    btnOKCancel->hide();
    StartSignOfLife(true);
    btnCopy->hide();
    meInfo->clear();
    lblCount->setText(QStringLiteral("0"));
    HideProgress();
    if (JobList().isEmpty()) {
        RunEnded();
        return;
    }
    FKind = TTaskKind::tkGrab;
    FGrabSequence->RunThreadsLinear();
    if (!Silent)
        exec();
}

void TfrmTaskDialog::GrabThreadDone()
{
    FKind = TTaskKind::tkNone;
    StartSignOfLife(false);
    btnCopy->show();
    btnOKCancel->setText(QStringLiteral("&OK"));
    btnOKCancel->show();
    lblCount->setText(QString::number(FGrabSequence->RunningJobNo));
    if (ErrorType != 0) {
        ErrorBox(this, QStringLiteral("Error on Launching Grabber/URL download. View LOG\r\n") + ErrorLine(ErrorType));
    } else {
        AddLine(QStringLiteral("Success!"));
        InformationBox(this, QStringLiteral("Succes!!"));
    }
    emit GrabRunEnded();
}

void TfrmTaskDialog::PrepareRun(const QString& caption, TTaskKind kind)
{
    setWindowTitle(caption);
    btnOKCancel->setText(QStringLiteral("&Cancel"));
    btnOKCancel->show();
    StartSignOfLife(true);
    btnCopy->hide();
    meInfo->clear();
    lblCount->setText(QStringLiteral("0"));
    HideProgress();
    FKind = kind;
}

void TfrmTaskDialog::RunEnded()
{
    FKind = TTaskKind::tkNone;
    FWorker = nullptr;
    StartSignOfLife(false);
    btnCopy->show();
    btnOKCancel->setText(QStringLiteral("&OK"));
    btnOKCancel->show();
}

void TfrmTaskDialog::StartSignOfLife(bool on)
{
    if (on) {
        pgbNotDead->setMaximum(10);
        pgbNotDead->setValue(pgbNotDead->minimum());
        pgbNotDead->show();
        tiNotDead->start();
    } else {
        tiNotDead->stop();
        pgbNotDead->hide();
    }
}

void TfrmTaskDialog::NotDeadTick()
{
    const int next = pgbNotDead->value() + 1;
    pgbNotDead->setValue(next > pgbNotDead->maximum() ? pgbNotDead->minimum() : next);
}

bool TfrmTaskDialog::CloseRequest()
{
    switch (FKind) {
    case TTaskKind::tkGrab:
        return false;
    case TTaskKind::tkImport:
    case TTaskKind::tkPairing:
        if (FWorker)
            FWorker->requestInterruption();
        ErrorType = 3;
        return false;
    case TTaskKind::tkNone:
        break;
    }
    return true;
}

void TfrmTaskDialog::reject()
{
    if (CloseRequest())
        QDialog::reject();
}
