/*
 * Builds the read-only text windows: a dialog holding an unwrapped, fixed-pitch plain text box
 * above a copy-and-OK panel, where OK only hides the dialog. Show and hide events raised by the
 * program, not by the window system, restore and save the window position. The log viewer loads
 * the data folder's log file and leaves the cursor at the start of its last line. The pairing
 * viewer shows whatever text it is handed.
 */
#include "ui/ULogViewer.h"

#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/ULog.h"
#include "core/UTextFile.h"
#include "ui/USizeGripPanel.h"
#include "ui/UVisuals.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTextBlock>

TfrmTextViewer::TfrmTextViewer(const QString& name, const QString& caption, QWidget* parent) : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    setModal(false);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    meText = new QPlainTextEdit(this);
    meText->setObjectName(QStringLiteral("meText"));
    meText->setReadOnly(true);
    meText->setLineWrapMode(QPlainTextEdit::NoWrap);
    meText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    meText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Monospace"));
    fixed.setStyleHint(QFont::TypeWriter);
    meText->setFont(fixed);

    // The copy callback selects the whole text before returning it, so the selection shows what
    // was taken.
    QPushButton* btnOK = AddCopyAndOKPanel(this, meText, [this] {
        meText->selectAll();
        return meText->toPlainText();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::hide);
    resize(720, 480);
}

QString TfrmTextViewer::Text() const
{
    return meText->toPlainText();
}

void TfrmTextViewer::SetText(const QString& text)
{
    meText->setPlainText(text);
}

void TfrmTextViewer::showEvent(QShowEvent* event)
{
    // A spontaneous show, such as the window system restoring a minimized window, keeps the
    // current position; only a show from the program restores the stored one.
    if (!event->spontaneous())
        RestoreWindowPosition(this, true);
    QDialog::showEvent(event);
    // The text is laid out for the window's own size only now; the place of the cursor shows, the end of the
    // text whole when the cursor is on its last line.
    if (!event->spontaneous()) {
        meText->ensureCursorVisible();
        if (meText->textCursor().block() == meText->document()->lastBlock())
            meText->verticalScrollBar()->setValue(meText->verticalScrollBar()->maximum());
    }
}

void TfrmTextViewer::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        SaveWindowPosition(this, true);
    QDialog::hideEvent(event);
}

QString LogFilePath()
{
    return DataFolder() + QLatin1String(LogFileName);
}

TfrmTavoLog::TfrmTavoLog(QWidget* parent)
    : TfrmTextViewer(QStringLiteral("frmTavoLog"), QStringLiteral("Tavo Log"), parent)
{
}

void TfrmTavoLog::UpdateText()
{
    // When reading fails, the exception's message becomes the text, so the window still opens with
    // the cause in it.
    try {
        SetText(SplitTextLines(ReadTextFile(LogFilePath())).join(QLatin1Char('\n')));
    } catch (const std::exception& e) {
        SetText(ExceptionMessage(e));
    }
    // The newest lines show, read from their start: a long last line must not scroll the view sideways.
    meText->moveCursor(QTextCursor::End);
    meText->moveCursor(QTextCursor::StartOfBlock);
    meText->horizontalScrollBar()->setValue(0);
}

TfrmParingLog::TfrmParingLog(QWidget* parent)
    : TfrmTextViewer(QStringLiteral("frmParingLog"), QStringLiteral("Paring Log"), parent)
{
}

void TfrmParingLog::UpdateText(const QString& progressText)
{
    SetText(progressText);
}
