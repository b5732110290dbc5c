#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QWidget;

// The kinds of message the windows show: the standard boxes, and the heading-and-text dialogs.
enum class TBoxKind { bkInformation, bkError, bkWarning, bkConfirmation, bkHeadingInformation, bkHeadingError };
enum class TBoxAnswer { baOK, baCancel, baYes, baNo };

// What a message box asked and how it is answered. The program's handler shows real windows; tests install
// one that records the texts and answers from a list, so that no test ever waits on a window.
struct TBoxRequest
{
    TBoxKind Kind = TBoxKind::bkInformation;
    QString Heading;
    QString Text;
    bool YesNo = false;    // Yes/No buttons
    bool OkCancel = false; // OK/Cancel buttons
    bool DefaultNo = false;
    bool YesNoCancel = false; // Yes/No/Cancel buttons (YesNo is set too)
};

class TMessageBoxHandler
{
public:
    virtual ~TMessageBoxHandler() = default;
    virtual TBoxAnswer Show(QWidget* parent, const TBoxRequest& request) = 0;
};

// Replaces the handler; null restores the one that shows windows.
void SetMessageBoxHandler(TMessageBoxHandler* handler);

void InformationBox(QWidget* parent, const QString& text);
void ErrorBox(QWidget* parent, const QString& text);
void WarningBox(QWidget* parent, const QString& text);
// Yes/No confirmation: true on Yes. warning shows the warning icon instead of the question mark.
bool ConfirmBox(QWidget* parent, const QString& text, bool warning = false, bool defaultYes = true);
// Yes/No/Cancel confirmation: baYes, baNo or baCancel.
TBoxAnswer ConfirmYesNoCancelBox(QWidget* parent, const QString& text);
// OK/Cancel information box: true on OK.
bool OkCancelBox(QWidget* parent, const QString& text);
// The heading-and-text dialogs TfrmMessageInfo and TfrmMessageError.
void MessageInfo(QWidget* parent, const QString& heading, const QString& text);
void MessageError(QWidget* parent, const QString& heading, const QString& text);

// A heading line above a read-only body, with "&Copy" and "&OK"; Escape cancels.
class TfrmMessageBase : public QDialog
{
    Q_OBJECT

public:
    TfrmMessageBase(QWidget* parent, const QString& caption, const QString& heading, const QString& text);

private:
    QPlainTextEdit* meText = nullptr;
};

class TfrmMessageInfo final : public TfrmMessageBase
{
    Q_OBJECT

public:
    TfrmMessageInfo(QWidget* parent, const QString& heading, const QString& text);
};

class TfrmMessageError final : public TfrmMessageBase
{
    Q_OBJECT

public:
    TfrmMessageError(QWidget* parent, const QString& heading, const QString& text);
};
