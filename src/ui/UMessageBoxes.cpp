/*
 * Sends the message boxes of these functions through one replaceable handler. Each public function
 * builds a TBoxRequest and passes it to Ask, which hands it to the current Handler. The default
 * handler, TWindowBoxes, shows the two heading kinds as TfrmMessageInfo or TfrmMessageError
 * dialogs, and every other kind as a QMessageBox whose buttons follow the request flags.
 * SetMessageBoxHandler swaps the handler, and null puts the window handler back. TfrmMessageBase
 * builds the heading-and-text dialog that both heading kinds use.
 */
#include "ui/UMessageBoxes.h"

#include "core/UTextFile.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

class TWindowBoxes final : public TMessageBoxHandler
{
public:
    TBoxAnswer Show(QWidget* parent, const TBoxRequest& request) override;
};

// Show only calls this after it has handled both heading kinds. bkHeadingError's case is therefore
// not reached from here, and bkInformation falls to the default Information icon.
QMessageBox::Icon IconOf(TBoxKind kind)
{
    switch (kind) {
    case TBoxKind::bkError:
    case TBoxKind::bkHeadingError:
        return QMessageBox::Critical;
    case TBoxKind::bkWarning:
        return QMessageBox::Warning;
    case TBoxKind::bkConfirmation:
        return QMessageBox::Question;
    default:
        return QMessageBox::Information;
    }
}

// The heading kinds are tested first and always answer baOK. The request's flags play no part for
// them, so a heading box can never ask a question.
TBoxAnswer TWindowBoxes::Show(QWidget* parent, const TBoxRequest& request)
{
    if (request.Kind == TBoxKind::bkHeadingInformation) {
        TfrmMessageInfo(parent, request.Heading, request.Text).exec();
        return TBoxAnswer::baOK;
    }
    if (request.Kind == TBoxKind::bkHeadingError) {
        TfrmMessageError(parent, request.Heading, request.Text).exec();
        return TBoxAnswer::baOK;
    }
    QMessageBox box(IconOf(request.Kind), QStringLiteral("Tavo"), request.Text, QMessageBox::NoButton, parent);
    // YesNoCancel is tested before YesNo because ConfirmYesNoCancelBox sets both flags. With the
    // order reversed, that request would lose its Cancel button.
    if (request.YesNoCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
    } else if (request.YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // DefaultNo only has an effect here; the Yes/No/Cancel and OK/Cancel boxes fix their
        // default button.
        box.setDefaultButton(request.DefaultNo ? QMessageBox::No : QMessageBox::Yes);
    } else if (request.OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Ok has no case of its own and lands in default. For example, pressing OK on a plain box
    // returns QMessageBox::Ok, YesNo is false, and the answer is baOK. Any other unmatched result
    // of a request with YesNo set (Yes/No/Cancel included) counts as baNo.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return TBoxAnswer::baYes;
    case QMessageBox::No:
        return TBoxAnswer::baNo;
    case QMessageBox::Cancel:
        return TBoxAnswer::baCancel;
    default:
        return request.YesNo ? TBoxAnswer::baNo : TBoxAnswer::baOK;
    }
}

// Handler starts at this instance and is never null, because SetMessageBoxHandler turns null back
// into &WindowBoxes.
TWindowBoxes WindowBoxes;
TMessageBoxHandler* Handler = &WindowBoxes;

TBoxAnswer Ask(QWidget* parent, const TBoxRequest& request)
{
    return Handler->Show(parent, request);
}

} // namespace

void SetMessageBoxHandler(TMessageBoxHandler* handler)
{
    // Only the pointer is stored. The handler passed in must stay alive until it is replaced, or
    // until null restores the window handler.
    Handler = handler ? handler : &WindowBoxes;
}

void InformationBox(QWidget* parent, const QString& text)
{
    Ask(parent, TBoxRequest{TBoxKind::bkInformation, QString(), text});
}

void ErrorBox(QWidget* parent, const QString& text)
{
    Ask(parent, TBoxRequest{TBoxKind::bkError, QString(), text});
}

void WarningBox(QWidget* parent, const QString& text)
{
    Ask(parent, TBoxRequest{TBoxKind::bkWarning, QString(), text});
}

// warning only chooses the icon. The result is true only for baYes, so No, Cancel or an unmatched
// close all give false.
bool ConfirmBox(QWidget* parent, const QString& text, bool warning, bool defaultYes)
{
    TBoxRequest request{warning ? TBoxKind::bkWarning : TBoxKind::bkConfirmation, QString(), text};
    request.YesNo = true;
    request.DefaultNo = !defaultYes;
    return Ask(parent, request) == TBoxAnswer::baYes;
}

TBoxAnswer ConfirmYesNoCancelBox(QWidget* parent, const QString& text)
{
    // YesNo is set as well, so an answer that matches no button becomes baNo rather than baOK.
    TBoxRequest request{TBoxKind::bkConfirmation, QString(), text};
    request.YesNo = true;
    request.YesNoCancel = true;
    return Ask(parent, request);
}

bool OkCancelBox(QWidget* parent, const QString& text)
{
    // Uses the information icon. The result is true only when the answer is baOK.
    TBoxRequest request{TBoxKind::bkInformation, QString(), text};
    request.OkCancel = true;
    return Ask(parent, request) == TBoxAnswer::baOK;
}

void MessageInfo(QWidget* parent, const QString& heading, const QString& text)
{
    Ask(parent, TBoxRequest{TBoxKind::bkHeadingInformation, heading, text});
}

void MessageError(QWidget* parent, const QString& heading, const QString& text)
{
    Ask(parent, TBoxRequest{TBoxKind::bkHeadingError, heading, text});
}

// Both heading dialogs share this layout: a bold, word-wrapped heading above a read-only
// plain-text body, with Copy and OK buttons below.
TfrmMessageBase::TfrmMessageBase(QWidget* parent, const QString& caption, const QString& heading, const QString& text)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
    auto* lblHeading = new QLabel(heading, this);
    lblHeading->setObjectName(QStringLiteral("lblHeading"));
    QFont bold = lblHeading->font();
    bold.setBold(true);
    lblHeading->setFont(bold);
    lblHeading->setWordWrap(true);
    meText = new QPlainTextEdit(this);
    meText->setObjectName(QStringLiteral("meText"));
    meText->setReadOnly(true);
    // The text is split by SplitTextLines and joined with plain newlines before it is put into the
    // edit.
    meText->setPlainText(SplitTextLines(text).join(QLatin1Char('\n')));
    auto* btnCopy = new QPushButton(QStringLiteral("&Copy"), this);
    btnCopy->setObjectName(QStringLiteral("btnCopy"));
    auto* btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Copy selects the whole body so the user sees what was taken, then puts all of its plain text
    // on the clipboard.
    connect(btnCopy, &QPushButton::clicked, this, [this] {
        meText->selectAll();
        QApplication::clipboard()->setText(meText->toPlainText());
    });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnCopy);
    buttons->addWidget(btnOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblHeading);
    layout->addWidget(meText);
    layout->addLayout(buttons);
    resize(460, 240);
}

TfrmMessageInfo::TfrmMessageInfo(QWidget* parent, const QString& heading, const QString& text)
    : TfrmMessageBase(parent, QStringLiteral("Information"), heading, text)
{
    setObjectName(QStringLiteral("frmMessageInfo"));
}

TfrmMessageError::TfrmMessageError(QWidget* parent, const QString& heading, const QString& text)
    : TfrmMessageBase(parent, QStringLiteral("Error"), heading, text)
{
    setObjectName(QStringLiteral("frmMessageError"));
}
