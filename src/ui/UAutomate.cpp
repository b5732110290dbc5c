/*
 * Builds the automation dialog, which turns the chosen task type, end action and wake minutes into
 * the program's command line and, on Linux, into systemd timer units. Recompute derives the
 * parameters and command line from the controls, then calls UpdateSchedulePreview, which refreshes
 * the calendar preview, the crontab example and the note. The schedule part builds a request from
 * the same fields and has the units written or installed; it also lists the user's existing timers
 * and removes them. FExecutable holds the program path and feeds every derived text.
 */
#include "ui/UAutomate.h"

#include "app/UAutomateCommands.h"
#include "app/UScheduleInstall.h"
#include "platform/UPlatform.h"
#include "platform/UScheduler.h"
#include "ui/UDesktopLinks.h"
#include "ui/UFileDialogs.h"
#include "ui/UHelp.h"
#include "ui/UMessageBoxes.h"
#include "ui/UScreenFit.h"
#include "ui/UVisuals.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <typename T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A single-line field the user can select and copy from but not edit.
QLineEdit* ReadOnlyField(QWidget* parent, const char* name)
{
    auto* field = Named(new QLineEdit(parent), name);
    field->setReadOnly(true);
    return field;
}

// A read-only text that wraps anywhere, lines as long as a path included, and scrolls past a few lines.
QPlainTextEdit* WrappedField(QWidget* parent, const char* name, int lines)
{
    auto* field = Named(new QPlainTextEdit(parent), name);
    field->setReadOnly(true);
    field->setTabChangesFocus(true);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside a long word such as a path when no space fits, so the text never needs a
    // horizontal scroll bar.
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QMargins margins = field->contentsMargins();
    // The height fits exactly the given number of lines: for example 3 lines at 17-pixel spacing,
    // a 4-pixel document margin and 1-pixel frame margins give 51 + 8 + 2 = 61 pixels; longer text
    // scrolls.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * lines + 2 * int(field->document()->documentMargin()) +
                          margins.top() + margins.bottom());
    return field;
}

// One name per day, in the order of the ScheduleDays bits: index 0 is Monday, 6 is Sunday.
const char* const DayBoxNames[ScheduleDayCount] = {"chkMon", "chkTue", "chkWed", "chkThu",
                                                   "chkFri", "chkSat", "chkSun"};

// What "Create" will write for the task type, and where; keys: whether TAVO_CRYPT_* values go with it.
QString ScheduleNote(int task, bool keys)
{
    const QString base = ScheduleUnitBaseName(task);
    // Tasks that need system units get their files in a chosen folder for root to install; all
    // other tasks go straight into the user's unit folder.
    if (ScheduleNeedsSystemUnits(task))
        return QStringLiteral("Waking the PC needs a system timer, which only root can install: \"Create\" writes "
                              "%1.service and %1.timer%2 into a folder you choose and shows the commands to install "
                              "them.")
            .arg(base, keys ? QStringLiteral(" (and %1.env with the TAVO_CRYPT_* values)").arg(base) : QString());
    return QStringLiteral("\"Create\" writes %1.service and %1.timer into your systemd user folder and enables the "
                          "timer.%2 For runs while you are logged out, run once: loginctl enable-linger $USER")
        .arg(base, keys ? QStringLiteral(" The TAVO_CRYPT_* values go into %1, readable by you only.")
                              .arg(ScheduleEnvironmentFile(task))
                        : QString());
}

} // namespace

TfrmAutomate::TfrmAutomate(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutomate"));
    setWindowTitle(QStringLiteral("Create Windows/DVBViewer Media Server Task(s)"));
    // Defaults to this running program; SetExecutable can replace it later.
    FExecutable = QCoreApplication::applicationFilePath();

    auto* taskBox = Named(new QGroupBox(QStringLiteral("&Task Type"), this), "gbRunMode");
    rgRunMode = new QButtonGroup(this);
    rgRunMode->setObjectName(QStringLiteral("rgRunMode"));
    auto* taskLayout = new QGridLayout(taskBox);
    const char* const taskNames[] = {"rbGrabThenImport", "rbImport", "rbGrab", "rbWakeUp"};
    const QStringList taskTexts{QStringLiteral("Grab Then Import"), QStringLiteral("Import only"),
                                QStringLiteral("Grab only"), QStringLiteral("Wake up PC for (Minutes):")};
    // Each button's id is its task index, and checkedId later passes that id on as the task type,
    // so taskNames and taskTexts must list AutomateTaskCount entries in this order.
    for (int i = 0; i < AutomateTaskCount; ++i) {
        auto* button = Named(new QRadioButton(taskTexts.at(i), taskBox), taskNames[i]);
        rgRunMode->addButton(button, i);
        taskLayout->addWidget(button, i, 0);
    }
    // With one button checked, checkedId never returns -1 before the user chooses.
    rgRunMode->button(0)->setChecked(true);
    edtMinutes = Named(new QLineEdit(QString::number(AutomateDefaultMinutes), taskBox), "edtMinutes");
    edtMinutes->setFixedWidth(60);
    // The minutes field sits in the wake-up row, beside its radio button.
    taskLayout->addWidget(edtMinutes, AutomateWakeUpTask, 1);
    taskLayout->setColumnStretch(2, 1);

    cbEndAction = Named(new QComboBox(this), "cbEndAction");
    // The item index is the end-action code handed to AutomateParameters: 0 for none, 1 for
    // standby, 2 for hibernate.
    cbEndAction->addItems({QStringLiteral("None"), QStringLiteral("Standby"), QStringLiteral("Hibernate")});
    auto* endLabel = new QLabel(QStringLiteral("&End Action:"), this);
    endLabel->setBuddy(cbEndAction);

    edtCommand = ReadOnlyField(this, "edtCommand");
    btnCopyC = Named(new QPushButton(QStringLiteral("&Copy"), this), "btnCopyC");
    edtParameters = ReadOnlyField(this, "edtParameters");
    btnCopyP = Named(new QPushButton(QStringLiteral("Co&py"), this), "btnCopyP");
    edtCommandLine = WrappedField(this, "edtCommandLine", 3);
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

    auto* scheduleBox = Named(new QGroupBox(QStringLiteral("&Schedule (systemd timer)"), this), "gbSchedule");
    // Starts at 05:00 with every day checked below, so the preview begins with a valid calendar.
    tmeSchedule = Named(new QTimeEdit(QTime(5, 0), scheduleBox), "tmeSchedule");
    tmeSchedule->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* days = new QHBoxLayout;
    days->addWidget(new QLabel(QStringLiteral("At:"), scheduleBox));
    days->addWidget(tmeSchedule);
    days->addSpacing(12);
    for (int day = 0; day < ScheduleDayCount; ++day) {
        chkDays[day] = Named(new QCheckBox(ScheduleDayName(day), scheduleBox), DayBoxNames[day]);
        chkDays[day]->setChecked(true);
        days->addWidget(chkDays[day]);
    }
    days->addStretch();
    lblOnCalendar = Named(new QLabel(scheduleBox), "lblOnCalendar");
    lblOnCalendar->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnCreateSchedule = Named(new QPushButton(QStringLiteral("C&reate"), scheduleBox), "btnCreateSchedule");
    auto* create = new QHBoxLayout;
    create->addWidget(lblOnCalendar, 1);
    create->addWidget(btnCreateSchedule);
    lblScheduleNote = Named(new QLabel(scheduleBox), "lblScheduleNote");
    lblScheduleNote->setWordWrap(true);
    lblScheduleNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One command a paragraph, so that each can be copied whole (a triple click takes it), wrapped on screen.
    memScheduleResult = WrappedField(scheduleBox, "memScheduleResult", 5);
    memScheduleResult->setPlaceholderText(QStringLiteral("What \"Create\" and \"Remove\" did, and any commands left "
                                                         "for you to run."));
    lvSchedules = Named(new QTreeWidget(scheduleBox), "lvSchedules");
    lvSchedules->setRootIsDecorated(false);
    lvSchedules->setHeaderLabels({QStringLiteral("Timer"), QStringLiteral("Schedule"), QStringLiteral("Next run"),
                                  QStringLiteral("Last result")});
    lvSchedules->setFixedHeight(110);
    lvSchedules->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    btnRefreshSchedules = Named(new QPushButton(QStringLiteral("Re&fresh"), scheduleBox), "btnRefreshSchedules");
    btnRemoveSchedule = Named(new QPushButton(QStringLiteral("Re&move"), scheduleBox), "btnRemoveSchedule");
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(btnRefreshSchedules);
    listButtons->addWidget(btnRemoveSchedule);
    listButtons->addStretch();
    auto* list = new QHBoxLayout;
    list->addWidget(lvSchedules, 1);
    list->addLayout(listButtons);
    auto* scheduleLayout = new QVBoxLayout(scheduleBox);
    scheduleLayout->addLayout(days);
    scheduleLayout->addLayout(create);
    scheduleLayout->addWidget(lblScheduleNote);
    scheduleLayout->addWidget(memScheduleResult);
    scheduleLayout->addWidget(new QLabel(QStringLiteral("Tavo's timers of this user:"), scheduleBox));
    scheduleLayout->addLayout(list);

    btnOK = Named(new QPushButton(QStringLiteral("Cl&ose"), this), "btnOK");
    btnHelpHowTo = Named(new QPushButton(QStringLiteral("&Help (How To)"), this), "btnHelpHowTo");
    btnHelpWeb = Named(new QPushButton(QStringLiteral("Help (web)"), this), "btnHelpWeb");
    btnHelpTecnical = Named(new QPushButton(QStringLiteral("He&lp (Tecnical)"), this), "btnHelpTecnical");
    // Enter opens the web help instead of closing the dialog.
    btnHelpWeb->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnHelpHowTo);
    buttons->addWidget(btnHelpTecnical);
    buttons->addWidget(btnHelpWeb);
    buttons->addStretch();
    buttons->addWidget(btnOK);

    auto* content = new QVBoxLayout;
    content->addWidget(taskBox);
    content->addLayout(fields);
    content->addWidget(scheduleBox);
    content->addStretch();
    SetScrollingLayout(this, content, buttons)->SetPreferredWidth(640);

    // Each control that changes the parameters recomputes the command line, which in turn
    // refreshes the schedule preview; the day and time controls only need the preview.
    connect(rgRunMode, &QButtonGroup::idClicked, this, [this] { Recompute(); });
    connect(cbEndAction, &QComboBox::currentIndexChanged, this, [this] { Recompute(); });
    connect(edtMinutes, &QLineEdit::textChanged, this, [this] { Recompute(); });
    connect(btnCopyC, &QPushButton::clicked, this, [this] { CopyField(edtCommand); });
    connect(btnCopyP, &QPushButton::clicked, this, [this] { CopyField(edtParameters); });
    connect(btnCopyCommandLine, &QPushButton::clicked, this, [this] { CopyField(edtCommandLine); });
    connect(tmeSchedule, &QTimeEdit::timeChanged, this, [this] { UpdateSchedulePreview(); });
    for (QCheckBox* day : chkDays)
        connect(day, &QCheckBox::toggled, this, [this] { UpdateSchedulePreview(); });
    connect(btnCreateSchedule, &QPushButton::clicked, this, [this] { CreateSchedule(); });
    connect(btnRefreshSchedules, &QPushButton::clicked, this, [this] { RefreshSchedules(); });
    connect(btnRemoveSchedule, &QPushButton::clicked, this, [this] { RemoveSchedule(); });
    // Remove can be used only while a timer row is current.
    connect(lvSchedules, &QTreeWidget::currentItemChanged, this,
            [this] { btnRemoveSchedule->setEnabled(lvSchedules->currentItem() != nullptr); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnHelpHowTo, &QPushButton::clicked, this, [] { ShowHelpTopic(htAutomateHowTo); });
    connect(btnHelpTecnical, &QPushButton::clicked, this, [] { ShowHelpTopic(htAutomateTecnical); });
    connect(btnHelpWeb, &QPushButton::clicked, this, [this] {
        OpenWithDesktop(this, QUrl(QString::fromLatin1(AutomateHelpURL)),
                        QStringLiteral("No web browser could be started for the help page (this desktop has "
                                       "no launcher such as xdg-open). The address is:"));
    });

    // Recompute fills the fields that the preview and the request read, and RefreshSchedules then
    // sets whether Remove is enabled.
    Recompute();
    RefreshSchedules();
    RestoreWindowPosition(this, false);
}

TfrmAutomate::~TfrmAutomate()
{
    SaveWindowPosition(this, false);
}

// Replaces the program path and rebuilds every text derived from it.
void TfrmAutomate::SetExecutable(const QString& fileName)
{
    FExecutable = fileName;
    Recompute();
}

void TfrmAutomate::Recompute()
{
    // AutomateParameters reports bad minutes instead of failing, so the texts are updated first
    // and the error box comes after.
    const TAutomateParameters parameters =
        AutomateParameters(rgRunMode->checkedId(), cbEndAction->currentIndex(), edtMinutes->text());
    // The command line also carries the data folder taken from the environment.
    const QString commandLine = AutomateCommandLine(FExecutable, parameters.Text, DataFolderFromEnvironment());
    edtCommand->setText(FExecutable);
    edtParameters->setText(parameters.Text);
    edtCommandLine->setPlainText(commandLine);
    UpdateSchedulePreview();
    // Because textChanged calls Recompute, the box appears again on each edit that leaves the text
    // invalid, and focus goes back to the field.
    if (parameters.MinutesInvalid) {
        ErrorBox(this, QStringLiteral("Not valid integer for Minutes\r\n") + edtMinutes->text());
        edtMinutes->setFocus();
    }
}

void TfrmAutomate::UpdateCrontabExample()
{
    const int task = rgRunMode->checkedId();
    // The line names the file, never the values; a user's crontab can only read the file of the user's units.
    const bool keys = !CryptEnvironment().isEmpty();
    // With no keys no file is named, and the example line carries no environment file.
    const QString environmentFile = keys ? UserEnvironmentFile(task) : QString();
    const QString line =
        AutomateCrontabExample(edtCommandLine->toPlainText(), ScheduleDays(), tmeSchedule->time(), environmentFile);
    QString text = QStringLiteral("On Linux, let \"Create\" below set up a systemd timer, or copy the command line "
                                  "into a crontab line (crontab -e)");
    if (keys)
        text += ScheduleNeedsSystemUnits(task)
                    ? QStringLiteral("; it reads the TAVO_CRYPT_* values from a file that \"Create\" writes for the "
                                     "other task types only (waking the PC needs system units)")
                    : QStringLiteral("; it reads the TAVO_CRYPT_* values from the file that \"Create\" writes");
    // An empty line means no day is chosen, so the label asks for a day instead of showing an
    // example.
    text += line.isEmpty() ? QStringLiteral(" once a day is chosen below.") : QStringLiteral(", e.g.:\n") + line;
    lblCrontab->setText(text);
}

unsigned TfrmAutomate::ScheduleDays() const
{
    // Bit n stands for day n, Monday first: with Monday and Friday checked the value is 1 + 16 =
    // 17.
    unsigned days = 0;
    for (int day = 0; day < ScheduleDayCount; ++day) {
        if (chkDays[day]->isChecked())
            days |= 1u << day;
    }
    return days;
}

TScheduleRequest TfrmAutomate::ScheduleRequest() const
{
    TScheduleRequest request;
    request.TaskIndex = rgRunMode->checkedId();
    request.Executable = FExecutable;
    // Takes the parameters as displayed, so the timer runs exactly what the Parameters field
    // shows.
    request.Parameters = edtParameters->text();
    request.Days = ScheduleDays();
    request.Time = tmeSchedule->time();
    // The scheduled run must find the same data folder as this one.
    const QString dataFolder = DataFolderFromEnvironment();
    if (!dataFolder.isEmpty())
        request.Environment.append({QStringLiteral("TAVO_DATA_DIR"), dataFolder});
    // And the keys of the encrypted store, kept out of the unit text.
    request.FileEnvironment = CryptEnvironment();
    // The file is named only when there are values to write into it.
    if (!request.FileEnvironment.isEmpty())
        request.EnvironmentFile = ScheduleEnvironmentFile(request.TaskIndex);
    // Only system units carry the current user's name; user units run as that user already.
    if (ScheduleNeedsSystemUnits(request.TaskIndex))
        request.User = CurrentUserName();
    return request;
}

void TfrmAutomate::UpdateSchedulePreview()
{
    // Called from Recompute while the window is still being built.
    if (!lblOnCalendar)
        return;
    // An empty calendar means no day is checked, and Create stays disabled until one is.
    const QString calendar = ScheduleOnCalendar(ScheduleDays(), tmeSchedule->time());
    lblOnCalendar->setText(calendar.isEmpty() ? QStringLiteral("Choose at least one day.")
                                              : QStringLiteral("OnCalendar=") + calendar);
    btnCreateSchedule->setEnabled(!calendar.isEmpty());
    UpdateCrontabExample();
    // The note and the crontab example both depend on the task type and on whether keys exist, so
    // they follow every change.
    lblScheduleNote->setText(ScheduleNote(rgRunMode->checkedId(), !CryptEnvironment().isEmpty()));
}

void TfrmAutomate::ShowOutcome(const QString& message, const QStringList& commands)
{
    // The message comes first, then each command on its own line.
    QString text = message;
    if (!commands.isEmpty())
        text += QLatin1Char('\n') + commands.join(QLatin1Char('\n'));
    memScheduleResult->setPlainText(text);
}

void TfrmAutomate::CreateSchedule()
{
    const TScheduleRequest request = ScheduleRequest();
    // Rejects a request with no day bit inside ScheduleEveryDay before any unit text is built.
    if ((request.Days & ScheduleEveryDay) == 0) {
        ErrorBox(this, QStringLiteral("Choose at least one day of the week."));
        return;
    }
    const TScheduleUnits units = BuildScheduleUnits(request);
    TScheduleOutcome outcome;
    // System units are not installed from here: they are written into a folder the user picks, and
    // the outcome lists the commands to run. User units are installed at once, and the list is
    // refreshed to show the new timer.
    if (units.System) {
        const QString folder = FileDialogs().PickFolder(this, QStringLiteral("Folder for the system timer's units"),
                                                        QDir::homePath());
        // A cancelled folder dialog ends with no message and no change.
        if (folder.isEmpty())
            return;
        outcome = WriteSystemSchedule(units, folder);
    } else {
        outcome = InstallUserSchedule(units);
        RefreshSchedules();
    }
    ShowOutcome(outcome.Message, outcome.Commands);
    // The outcome always goes into the result field; a failure is also raised in an error box.
    if (!outcome.Written)
        ErrorBox(this, outcome.Message);
}

void TfrmAutomate::RefreshSchedules()
{
    // Remembers the current timer by name so the selection survives the rebuild; if that timer is
    // gone, the first row is chosen instead.
    const QString selected = lvSchedules->currentItem() ? lvSchedules->currentItem()->text(0) : QString();
    lvSchedules->clear();
    for (const TScheduledTimer& timer : ListUserSchedules()) {
        auto* item = new QTreeWidgetItem(lvSchedules, {timer.TimerName, timer.OnCalendar, timer.NextRun,
                                                       timer.LastResult});
        // The tooltip shows the command that the timer's service starts.
        item->setToolTip(0, timer.ExecStart);
        if (timer.TimerName == selected)
            lvSchedules->setCurrentItem(item);
    }
    if (!lvSchedules->currentItem() && lvSchedules->topLevelItemCount() > 0)
        lvSchedules->setCurrentItem(lvSchedules->topLevelItem(0));
    // An empty list leaves no current row, so Remove is disabled.
    btnRemoveSchedule->setEnabled(lvSchedules->currentItem() != nullptr);
}

void TfrmAutomate::RemoveSchedule()
{
    const QTreeWidgetItem* item = lvSchedules->currentItem();
    if (!item)
        return;
    const QString timer = item->text(0);
    if (!ConfirmBox(this, QStringLiteral("Remove the timer %1 and its service?").arg(timer), false, false))
        return;
    // The list is rebuilt after any outcome, so it shows what remains.
    const TScheduleOutcome outcome = RemoveUserSchedule(timer);
    ShowOutcome(outcome.Message, outcome.Commands);
    RefreshSchedules();
    if (!outcome.Written)
        ErrorBox(this, outcome.Message);
}

void TfrmAutomate::CopyField(QLineEdit* field)
{
    // Selecting the text shows the user what was copied to the clipboard.
    field->selectAll();
    QApplication::clipboard()->setText(field->text());
}

void TfrmAutomate::CopyField(QPlainTextEdit* field)
{
    field->selectAll();
    QApplication::clipboard()->setText(field->toPlainText());
}

void ShowAutomate(QWidget* parent)
{
    // The dialog lives on the stack, so it is destroyed when exec returns, and its destructor
    // saves its position.
    TfrmAutomate automate(parent);
    automate.exec();
}
