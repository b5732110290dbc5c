#include "ui/UAutomate.h"

#include "app/UAutomateCommands.h"
#include "ui/UHelp.h"
#include "ui/UMessageBoxes.h"
#include "ui/UVisuals.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* ReadOnlyField(QWidget* parent, const char* name)
{
    auto* field = Named(new QLineEdit(parent), name);
    field->setReadOnly(true);
    field->setMinimumWidth(460);
    return field;
}

} // namespace

TfrmAutomate::TfrmAutomate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutomate"));
    setWindowTitle(QStringLiteral("Create Windows/DVBViewer Media Server Task(s)"));
    FExecutable = QCoreApplication::applicationFilePath();

    auto* taskBox = Named(new QGroupBox(QStringLiteral("&Task Type"), this), "gbRunMode");
    rgRunMode = new QButtonGroup(this);
    rgRunMode->setObjectName(QStringLiteral("rgRunMode"));
    auto* taskLayout = new QGridLayout(taskBox);
    const char* const taskNames[] = {"rbGrabThenImport", "rbImport", "rbGrab", "rbWakeUp"};
    const QStringList taskTexts{QStringLiteral("Grab Then Import"), QStringLiteral("Import only"),
                                QStringLiteral("Grab only"), QStringLiteral("Wake up PC for (Minutes):")};
    for (int i = 0; i < AutomateTaskCount; ++i) {
        auto* button = Named(new QRadioButton(taskTexts.at(i), taskBox), taskNames[i]);
        rgRunMode->addButton(button, i);
        taskLayout->addWidget(button, i, 0);
    }
    rgRunMode->button(0)->setChecked(true);
    edtMinutes = Named(new QLineEdit(QString::number(AutomateDefaultMinutes), taskBox), "edtMinutes");
    edtMinutes->setFixedWidth(60);
    taskLayout->addWidget(edtMinutes, AutomateWakeUpTask, 1);
    taskLayout->setColumnStretch(2, 1);

    cbEndAction = Named(new QComboBox(this), "cbEndAction");
    cbEndAction->addItems({QStringLiteral("None"), QStringLiteral("Standby"), QStringLiteral("Hibernate")});
    auto* endLabel = new QLabel(QStringLiteral("&End Action:"), this);
    endLabel->setBuddy(cbEndAction);

    edtCommand = ReadOnlyField(this, "edtCommand");
    btnCopyC = Named(new QPushButton(QStringLiteral("&Copy"), this), "btnCopyC");
    edtParameters = ReadOnlyField(this, "edtParameters");
    btnCopyP = Named(new QPushButton(QStringLiteral("Co&py"), this), "btnCopyP");
    edtCommandLine = ReadOnlyField(this, "edtCommandLine");
    btnCopyCommandLine = Named(new QPushButton(QStringLiteral("Cop&y"), this), "btnCopyCommandLine");
    lblCrontab = Named(new QLabel(this), "lblCrontab");
    lblCrontab->setWordWrap(true);
    lblCrontab->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* fields = new QGridLayout;
    fields->addWidget(endLabel, 0, 0);
    fields->addWidget(cbEndAction, 0, 1, Qt::AlignLeft);
    fields->addWidget(new QLabel(QStringLiteral("Filename:"), this), 1, 0);
    fields->addWidget(edtCommand, 1, 1);
    fields->addWidget(btnCopyC, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Parameters:"), this), 2, 0);
    fields->addWidget(edtParameters, 2, 1);
    fields->addWidget(btnCopyP, 2, 2);
    fields->addWidget(new QLabel(QStringLiteral("Command Line:"), this), 3, 0);
    fields->addWidget(edtCommandLine, 3, 1);
    fields->addWidget(btnCopyCommandLine, 3, 2);
    fields->addWidget(lblCrontab, 4, 1, 1, 2);

    btnOK = Named(new QPushButton(QStringLiteral("Cl&ose"), this), "btnOK");
    btnHelpHowTo = Named(new QPushButton(QStringLiteral("&Help (How To)"), this), "btnHelpHowTo");
    btnHelpWeb = Named(new QPushButton(QStringLiteral("Help (web)"), this), "btnHelpWeb");
    btnHelpTecnical = Named(new QPushButton(QStringLiteral("He&lp (Tecnical)"), this), "btnHelpTecnical");
    btnHelpWeb->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelpHowTo);
    buttons->addWidget(btnHelpTecnical);
    buttons->addWidget(btnHelpWeb);
    buttons->addStretch();
    buttons->addWidget(btnOK);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(taskBox);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(rgRunMode, &QButtonGroup::idClicked, this, [this] { Recompute(); });
    connect(cbEndAction, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    connect(edtMinutes, &QLineEdit::textChanged, this, [this] { Recompute(); });
    connect(btnCopyC, &QPushButton::clicked, this, [this] { CopyField(edtCommand); });
    connect(btnCopyP, &QPushButton::clicked, this, [this] { CopyField(edtParameters); });
    connect(btnCopyCommandLine, &QPushButton::clicked, this, [this] { CopyField(edtCommandLine); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelpHowTo, &QPushButton::clicked, this, [] { ShowHelpTopic(htAutomateHowTo); });
    connect(btnHelpTecnical, &QPushButton::clicked, this, [] { ShowHelpTopic(htAutomateTecnical); });
    connect(btnHelpWeb, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(AutomateHelpURL))); });

    Recompute();
    RestoreWindowPosition(this, false);
}

TfrmAutomate::~TfrmAutomate()
{
    SaveWindowPosition(this, false);
}

void TfrmAutomate::SetExecutable(const QString& fileName)
{
    FExecutable = fileName;
    Recompute();
}

void TfrmAutomate::Recompute()
{
    const TAutomateParameters parameters =
        AutomateParameters(rgRunMode->checkedId(), cbEndAction->currentIndex(), edtMinutes->text());
    const QString commandLine = AutomateCommandLine(FExecutable, parameters.Text);
    edtCommand->setText(FExecutable);
    edtParameters->setText(parameters.Text);
    edtCommandLine->setText(commandLine);
    lblCrontab->setText(QStringLiteral("On Linux, copy the command line into a crontab line (crontab -e) or the "
                                       "ExecStart= of a systemd service started by a timer, e.g.:\n") +
                        AutomateCrontabExample(commandLine));
    if (parameters.MinutesInvalid) {
        ErrorBox(this, QStringLiteral("Not valid integer for Minutes\r\n") + edtMinutes->text());
        edtMinutes->setFocus();
    }
}

void TfrmAutomate::CopyField(QLineEdit* field)
{
    field->selectAll();
    QApplication::clipboard()->setText(field->text());
}

void ShowAutomate(QWidget* parent)
{
    TfrmAutomate automate(parent);
    automate.exec();
}
