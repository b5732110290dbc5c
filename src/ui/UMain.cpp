/*
 * Runs the main window: the job list with its Add, Edit and Remove buttons, the numbered step
 * buttons and a bottom bar with a status label. Every change to the list rows is made to
 * XMLTVJobList as well, row for row, and then saved with SaveConfirmedSettings. Pairing and test
 * import prepare the task dialog, start a worker thread and block in the dialog's exec. The
 * thread's finished signal calls PairingDone or ImportDone to report, and CleanUpAfterRun then
 * resets the dialog, the busy display and the buttons. Column widths come from the visuals store
 * whenever the window resizes or changes state; only widths the user drags are stored back.
 */
#include "ui/UMain.h"

#include "core/UDVBViewerAccess.h"
#include "core/UFolders.h"
#include "core/UGlobals.h"
#include "core/URunState.h"
#include "core/USettings.h"
#include "jobs/UEditJob.h"
#include "jobs/UJobList.h"
#include "pairing/UChannels.h"
#include "ui/UAbout.h"
#include "ui/UBusyIndicator.h"
#include "ui/UDesktopLinks.h"
#include "ui/UEditJob.h"
#include "ui/UHelp.h"
#include "ui/UJobListView.h"
#include "ui/ULogViewer.h"
#include "ui/UMessageBoxes.h"
#include "ui/USaveSettings.h"
#include "ui/USizeGripPanel.h"
#include "ui/UTaskDialog.h"
#include "ui/UVisuals.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Why the worker failed, as the second line of its error box: the error code alone often does not say it ("http
// GET" for a server that refused the connection). A stop needs no reason.
QString ReasonLine(const TVisualThread* worker)
{
    if (!worker || ErrorType == 3 || worker->FailureReason().isEmpty())
        return QString();
    // The reason opens with a line break, so it lands under the error line it is appended to in
    // PairingDone and ImportDone.
    return QStringLiteral("\r\n") + worker->FailureReason();
}

QLabel* StepLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    // The step numbers are 1.6 times the label's font: a 9 pt font becomes 14.4 pt.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #008000;"));
    return label;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// True as soon as one job of XMLTVJobList meets the rule; an empty list gives false.
bool AnyJob(bool (*rule)(const TJobSettings&))
{
    const TJobList& jobs = XMLTVJobList();
    return std::any_of(jobs.cbegin(), jobs.cend(), rule);
}

QList<TImportFile> FilesOfImportableJobs()
{
    return ImportableFiles(XMLTVJobList());
}

} // namespace

// False when no DVBViewer runs or when reading its program folder throws, so an unreadable folder
// counts as the right one. Otherwise the running folder goes to folder (if given) and is compared,
// ignoring case, with the folder of the configured DVBViewer file.
bool WrongDVBViewerRunning(QString* folder)
{
    if (!DVBViewerIsRunning())
        return false;
    QString running;
    try {
        running = DVBViewerAccess()->ProgramFolder();
    } catch (const std::exception&) {
        return false;
    }
    if (folder)
        *folder = running;
    return running.compare(ProgramFolderOf(GlobalSettings().DVBViewerFileName), Qt::CaseInsensitive) != 0;
}

bool LaunchDVBViewer(const QString& fileName, QString* error)
{
    // With no access object, the error text says so and false comes back, without launching
    // anything.
    TDVBViewerAccess* access = DVBViewerAccess();
    if (!access) {
        if (error)
            *error = QStringLiteral("No DVBViewer client is available in this build");
        return false;
    }
    return access->Launch(fileName, QString(), error);
}

TfrmMain::TfrmMain(TMainWindowServices services, QWidget* parent) : QMainWindow(parent), FServices(std::move(services))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QLatin1String(ProductName));
    setWindowIcon(TavoIcon());
    // No minimum of its own beyond what the controls need: it fits a small screen at a large scale.
    resize(720, 400);
    // FVisuals does not exist yet while the controls are built and filled. ApplyColumnWidths and
    // the sectionResized handler both check it, so no widths are applied or stored in this phase.
    BuildControls();
    ConnectCommands();
    RefreshJobList();
    RefreshStepButtons();

    frmTaskDialog = new TfrmTaskDialog(this);
    FVisuals = std::make_unique<TVisualsStore>(DataFolder() + QLatin1String(VisualsFileName));
    SetVisuals(FVisuals.get());
    // RestoreVisuals uses FVisuals, so it has to follow the store's creation.
    RestoreVisuals();
    frmParingLog = new TfrmParingLog(this);
    frmTavoLog = new TfrmTavoLog(this);
}

TfrmMain::~TfrmMain()
{
    // The viewers go first. The visuals file is written only after this window's visuals and any
    // open help windows have been stored. A failed write shows an error box with no parent, since
    // this window is being destroyed.
    delete frmTavoLog;
    delete frmParingLog;
    // Help windows still open keep their positions only if they close before the visuals file is written.
    if (THelpWindowsManager* help = HelpManager())
        help->CloseAll();
    SaveVisuals();
    delete frmTaskDialog;
    try {
        FVisuals->Save();
    } catch (const std::exception& e) {
        ErrorBox(nullptr, ExceptionMessage(e));
    }
    // The store is unset before the FVisuals member frees it when the destructor ends.
    SetVisuals(nullptr);
}

void TfrmMain::BuildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    setCentralWidget(central);

    lvXMLTVJobs = new TJobListView(central);
    lvXMLTVJobs->setObjectName(QStringLiteral("lvXMLTVJobs"));
    lvXMLTVJobs->setHeaderLabels({QStringLiteral("XMLTV data"), QStringLiteral("Grabber Executable/URL"),
                                  QStringLiteral("Parameters"), QStringLiteral("Import")});
    // The last column does not stretch; the spare width is handed out by UseSpareWidth instead.
    lvXMLTVJobs->header()->setStretchLastSection(false);
    // Starting widths, 450 pixels in all; ApplyColumnWidths later applies the stored ones through
    // the visuals store.
    const int widths[] = {110, 160, 120, 60};
    for (int i = 0; i < 4; ++i)
        lvXMLTVJobs->header()->resizeSection(i, widths[i]);

    auto* top = new QHBoxLayout;
    top->addWidget(StepLabel(QStringLiteral("1)"), central));
    auto* lblJobs = new QLabel(QStringLiteral("XMLTV EPG &Job(s):"), central);
    lblJobs->setObjectName(QStringLiteral("lblJobs"));
    lblJobs->setBuddy(lvXMLTVJobs);
    QFont bold = lblJobs->font();
    bold.setBold(true);
    lblJobs->setFont(bold);
    top->addWidget(lblJobs);
    top->addStretch();
    // The link's target text is not used: the linkActivated handler always opens DataFolder, which
    // is also the tool tip.
    llTavoDataFolder = new QLabel(QStringLiteral("<a href=\"data\">Tavo Data Folder</a>"), central);
    llTavoDataFolder->setObjectName(QStringLiteral("llTavoDataFolder"));
    llTavoDataFolder->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    llTavoDataFolder->setToolTip(DataFolder());
    top->addWidget(llTavoDataFolder);
    top->addSpacing(12);
    btnAbout = Button(QStringLiteral("A&bout"), "btnAbout", central);
    top->addWidget(btnAbout);

    auto* jobPanel = new QVBoxLayout;
    btnAdd = Button(QStringLiteral("&Add"), "btnAdd", central);
    btnEdit = Button(QStringLiteral("&Edit"), "btnEdit", central);
    btnRemove = Button(QStringLiteral("&Remove"), "btnRemove", central);
    // No row is selected yet, so Edit and Remove start disabled; UpdateEditRemove enables them.
    btnEdit->setEnabled(false);
    btnRemove->setEnabled(false);
    jobPanel->addWidget(btnAdd);
    jobPanel->addWidget(btnEdit);
    jobPanel->addWidget(btnRemove);
    jobPanel->addStretch();

    auto* steps = new QGridLayout;
    steps->setColumnStretch(1, 1);
    btnChannelPairing = Button(QStringLiteral("&Channel Pairing"), "btnChannelPairing", central);
    btnOptions = Button(QStringLiteral("&Options"), "btnOptions", central);
    btnTestImport = Button(QStringLiteral("&Test Import"), "btnTestImport", central);
    btnAutomate = Button(QStringLiteral("A&utomate"), "btnAutomate", central);
    // Both start disabled; RefreshStepButtons enables them once any job is importable.
    btnChannelPairing->setEnabled(false);
    btnTestImport->setEnabled(false);
    const QList<QPair<QString, QPushButton*>> stepButtons = {{QStringLiteral("2)"), btnChannelPairing},
                                                             {QStringLiteral("3)"), btnOptions},
                                                             {QStringLiteral("4)"), btnTestImport},
                                                             {QStringLiteral("5)"), btnAutomate}};
    // Each step puts its number label in column 0 and its button in column 1, the column that
    // takes the spare width.
    for (int i = 0; i < stepButtons.size(); ++i) {
        steps->addWidget(StepLabel(stepButtons.at(i).first, central), i, 0);
        steps->addWidget(stepButtons.at(i).second, i, 1);
    }

    auto* side = new QVBoxLayout;
    side->addLayout(jobPanel);
    side->addSpacing(16);
    side->addLayout(steps);
    side->addStretch();

    auto* middle = new QHBoxLayout;
    middle->addWidget(lvXMLTVJobs, 1);
    middle->addLayout(side);

    auto* pnlBottom = new TSizeGripPanel(central);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setFrameShape(QFrame::StyledPanel);
    btnRunGrabbers = Button(QStringLiteral("Run &Grabber(s)"), "btnRunGrabbers", pnlBottom);
    btnViewLOG = Button(QStringLiteral("View &LOG"), "btnViewLOG", pnlBottom);
    btnHelp = Button(QStringLiteral("&Help!"), "btnHelp", pnlBottom);
    btnExit = Button(QStringLiteral("E&xit"), "btnExit", pnlBottom);
    lblStatus = new QLabel(pnlBottom);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    FBusy = std::make_unique<TBusyIndicator>(lblStatus);
    // A single-shot, zero-interval timer fires on the first pass of whichever event loop runs
    // after start. The pairing run uses it to end the busy display once the pairing window's own
    // loop is running.
    tiEndBusy = new QTimer(this);
    tiEndBusy->setSingleShot(true);
    tiEndBusy->setInterval(0);
    connect(tiEndBusy, &QTimer::timeout, this, [this] { FBusy->End(); });
    auto* bottom = new QHBoxLayout(pnlBottom);
    bottom->setContentsMargins(6, 6, 24, 6);
    bottom->addWidget(btnRunGrabbers);
    bottom->addWidget(btnViewLOG);
    bottom->addSpacing(12);
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(btnHelp);
    bottom->addWidget(btnExit);

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 6, 8, 0);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addWidget(pnlBottom);
}

void TfrmMain::ConnectCommands()
{
    connect(btnAdd, &QPushButton::clicked, this, &TfrmMain::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmMain::btnEditClick);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmMain::btnRemoveClick);
    connect(lvXMLTVJobs, &TJobListView::JobDropped, this, &TfrmMain::JobDropped);
    // A double click edits only while Edit is enabled, so it follows the same rule as the button.
    connect(lvXMLTVJobs, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (btnEdit->isEnabled())
            btnEditClick();
    });
    connect(lvXMLTVJobs, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::UpdateEditRemove);
    connect(lvXMLTVJobs, &QTreeWidget::itemClicked, this, &TfrmMain::UpdateEditRemove);
    connect(btnRunGrabbers, &QPushButton::clicked, this, &TfrmMain::btnRunGrabbersClick);
    connect(btnChannelPairing, &QPushButton::clicked, this, &TfrmMain::btnChannelPairingClick);
    connect(btnTestImport, &QPushButton::clicked, this, &TfrmMain::btnTestImportClick);
    connect(btnViewLOG, &QPushButton::clicked, this, &TfrmMain::btnViewLOGClick);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(htMain); });
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(btnAbout, &QPushButton::clicked, this, [this] { TAboutBox(this).exec(); });
    connect(btnOptions, &QPushButton::clicked, this, [this] {
        if (FServices.ShowOptionsWindow)
            FServices.ShowOptionsWindow(this);
        else
            ErrorBox(this, QStringLiteral("The options window is not available in this build"));
    });
    connect(btnAutomate, &QPushButton::clicked, this, [this] {
        if (FServices.ShowAutomateWindow)
            FServices.ShowAutomateWindow(this);
        else
            ErrorBox(this, QStringLiteral("The automate window is not available in this build"));
    });
    connect(llTavoDataFolder, &QLabel::linkActivated, this, [this] {
        OpenWithDesktop(this, QUrl::fromLocalFile(DataFolder()),
                        QStringLiteral("No program could be started to open the Tavo Data Folder (this desktop "
                                       "has no launcher such as xdg-open). The folder is:"));
    });
    connect(lvXMLTVJobs->header(), &QHeaderView::sectionResized, this, [this] {
        // Only a divider dragged by the user is stored; widths applied from the store or widened to fill the
        // list are not.
        if (!FApplyingColumns && !lvXMLTVJobs->Spreading() && FVisuals)
            FVisuals->SaveColumns(this, lvXMLTVJobs->UserWidths());
    });

    // The focus rule: entering the list recomputes Edit and Remove, and entering one of these six
    // buttons disables both. Add, Edit, Remove, View LOG, Exit and About are not watched, so
    // focusing them leaves the two as they are.
    lvXMLTVJobs->installEventFilter(this);
    for (QPushButton* button : {btnHelp, btnRunGrabbers, btnChannelPairing, btnTestImport, btnAutomate, btnOptions})
        button->installEventFilter(this);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == lvXMLTVJobs) {
            UpdateEditRemove();
        } else {
            btnEdit->setEnabled(false);
            btnRemove->setEnabled(false);
        }
    }
    // The filter only watches; every event still goes on to its target.
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::RestoreVisuals()
{
    FVisuals->RestoreWindow(this, true);
    ApplyColumnWidths();
}

void TfrmMain::SaveVisuals()
{
    FVisuals->SaveWindow(this, true);
    FVisuals->SaveColumns(this, lvXMLTVJobs->UserWidths());
}

void TfrmMain::ApplyColumnWidths()
{
    if (!FVisuals)
        return;
    // While this flag is set, the sectionResized handler stores nothing, so restored and spread
    // widths never replace the user's own.
    FApplyingColumns = true;
    FVisuals->RestoreColumns(this, lvXMLTVJobs->header());
    lvXMLTVJobs->UseSpareWidth();
    FApplyingColumns = false;
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Help, one of the watched buttons, takes the focus, so Edit and Remove stay disabled until
    // the list gets it.
    btnHelp->setFocus();
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // Each new size reapplies the stored widths and spreads the spare width over the new list
    // width.
    ApplyColumnWidths();
}

void TfrmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Maximized and normal windows keep column widths of their own.
    if (event->type() == QEvent::WindowStateChange)
        ApplyColumnWidths();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    // Help windows and viewers are windows of their own; closing this one ends the program.
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TfrmMain::SetRowTexts(int row)
{
    // Row row of the list and of XMLTVJobList must show the same job; the item has to exist before
    // this is called.
    TJobListView::SetJobTexts(lvXMLTVJobs->topLevelItem(row), XMLTVJobList().at(row));
}

void TfrmMain::RefreshJobList()
{
    // A full rebuild drops the selection; callers that need one select the row again.
    lvXMLTVJobs->clear();
    for (qsizetype i = 0; i < XMLTVJobList().size(); ++i) {
        auto* item = new QTreeWidgetItem(lvXMLTVJobs);
        // Each row can be dragged and dropped on; TJobListView reports the drop through
        // JobDropped.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        SetRowTexts(static_cast<int>(i));
    }
}

void TfrmMain::RefreshStepButtons()
{
    const bool importable = AnyJob(IsImportable);
    btnChannelPairing->setEnabled(importable);
    btnTestImport->setEnabled(importable);
    btnRunGrabbers->setEnabled(AnyJob(IsGrabbable));
}

int TfrmMain::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = lvXMLTVJobs->selectedItems();
    // The first selected item's index, or -1 when none is selected.
    return selected.isEmpty() ? -1 : lvXMLTVJobs->indexOfTopLevelItem(selected.constFirst());
}

void TfrmMain::SelectRow(int row)
{
    // -1 or a row past the end leaves the selection unchanged.
    if (row < 0 || row >= lvXMLTVJobs->topLevelItemCount())
        return;
    QTreeWidgetItem* item = lvXMLTVJobs->topLevelItem(row);
    lvXMLTVJobs->setCurrentItem(item);
    item->setSelected(true);
    lvXMLTVJobs->scrollToItem(item);
}

void TfrmMain::UpdateEditRemove()
{
    const bool selected = SelectedRow() >= 0;
    btnEdit->setEnabled(selected);
    btnRemove->setEnabled(selected);
}

void TfrmMain::btnAddClick()
{
    TfrmEditJob editor(this);
    editor.SetValues(NewJobEditorValues());
    // A cancelled editor changes neither the job list nor the rows.
    if (editor.exec() != QDialog::Accepted)
        return;
    TJobSettings job;
    CopyEditorToJob(editor.Values(), job);
    // AddJob's returned row is used both to fill the new item's texts and to select it.
    const int row = AddJob(XMLTVJobList(), job);
    auto* item = new QTreeWidgetItem(lvXMLTVJobs);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    SetRowTexts(row);
    // The new row is the one to edit or remove next. Chosen with Alt+A, Add leaves the focus where it was (on Help
    // at the start), and that focus, back when the editor closes, would take Edit and Remove again.
    lvXMLTVJobs->setFocus();
    SelectRow(row);
    UpdateEditRemove();
    RefreshStepButtons();
    SaveConfirmedSettings(this);
}

void TfrmMain::btnEditClick()
{
    const int row = SelectedRow();
    // The row is checked against the job list as well, since the reading and writing below index
    // it.
    if (row < 0 || row >= XMLTVJobList().size())
        return;
    TEditJobValues values;
    try {
        // Reading the job into editor values can throw; then an error box shows and no editor
        // opens.
        values = EditorValuesFromJob(XMLTVJobList().at(row));
    } catch (const std::exception& e) {
        ErrorBox(this, ExceptionMessage(e));
        return;
    }
    TfrmEditJob editor(this);
    editor.SetValues(values);
    if (editor.exec() != QDialog::Accepted)
        return;
    // The accepted values overwrite the job in place, then its row, the step buttons and the saved
    // settings follow.
    CopyEditorToJob(editor.Values(), XMLTVJobList()[row]);
    SetRowTexts(row);
    RefreshStepButtons();
    SaveConfirmedSettings(this);
}

void TfrmMain::btnRemoveClick()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // On No, the focus goes back to the list, which recomputes Edit and Remove through the event
    // filter, and the same row is selected again.
    if (!ConfirmBox(this, QStringLiteral("Remove Job. Are you Sure?"))) {
        lvXMLTVJobs->setFocus();
        SelectRow(row);
        return;
    }
    // The list item and the job are removed at the same index. RemoveJob gives the row to select
    // next, or a negative value when none is left.
    delete lvXMLTVJobs->takeTopLevelItem(row);
    const int next = RemoveJob(XMLTVJobList(), row);
    lvXMLTVJobs->setFocus();
    if (next >= 0) {
        SelectRow(next);
        UpdateEditRemove();
    } else {
        btnEdit->setEnabled(false);
        btnRemove->setEnabled(false);
        // With no row left, Add takes the focus.
        btnAdd->setFocus();
    }
    RefreshStepButtons();
    SaveConfirmedSettings(this);
}

void TfrmMain::JobDropped(int from, int to)
{
    // MoveJob gives the moved job's new row, or a negative value when nothing moved. Otherwise the
    // rows are rebuilt in the new order and that row is selected.
    const int row = MoveJob(XMLTVJobList(), from, to);
    if (row < 0)
        return;
    RefreshJobList();
    SelectRow(row);
    RefreshStepButtons();
    SaveConfirmedSettings(this);
}

void TfrmMain::btnRunGrabbersClick()
{
    if (!AnyJob(IsGrabbable)) {
        ErrorBox(this, QStringLiteral("No Grabber executables present!"));
        return;
    }
    if (!ConfirmBox(this,
                    QStringLiteral("Running the grabbers can take quite some time (hours) with a huge EPG.\r\nStop "
                                   "in the grab window ends the running job and skips the rest.\r\nRun them now?")))
        return;
    // The task dialog's own job list is cleared and refilled with the grabbable jobs only, in list
    // order.
    TJobList& jobs = frmTaskDialog->JobList();
    jobs.clear();
    for (const TJobSettings& job : XMLTVJobList()) {
        if (IsGrabbable(job))
            jobs.append(job);
    }
    // GrabThreadsRunning is 1 only for the duration of RunThreadsLinear.
    GrabThreadsRunning = 1;
    frmTaskDialog->RunThreadsLinear();
    GrabThreadsRunning = 0;
}

void TfrmMain::btnChannelPairingClick()
{
    // The media server's channel list comes over the network: DVBViewer is neither needed nor started.
    const bool fromMediaServer = GlobalSettings().EPGDestination == 1;
    QString folder;
    if (!fromMediaServer && WrongDVBViewerRunning(&folder)) {
        ErrorBox(this, QStringLiteral("Connected to a wrong DVBViewer.exe:\r\n") + folder);
        return;
    }
    const QString question =
        fromMediaServer ? QStringLiteral("Channel Pairing. This will read the media server's channel list.\r\nThen "
                                         "analyze all the XMLTV files.\r\nCan take some time for big files. Are you "
                                         "sure?")
                        : QStringLiteral("Channel Paring. This will shorly launch DVBViewer if not running.\r\nThen "
                                         "analyze all the XMLTV files.\r\nCan take some time for big files. Are you "
                                         "sure?");
    if (!ConfirmBox(this, question, true, true))
        return;
    if (!FServices.CreatePairingThread) {
        ErrorBox(this, QStringLiteral("The channel analysis is not available in this build"));
        return;
    }
    // Channel lists are cleared before the run here and again in CleanUpAfterRun after it.
    if (FServices.ClearChannelLists)
        FServices.ClearChannelLists();
    // ErrorType is reset before the worker can set it; the code after exec and PairingDone both
    // read it afterwards.
    ErrorType = 0;
    frmTaskDialog->PrepareRun(QStringLiteral("Analyzing Files"), TTaskKind::tkPairing);
    try {
        if (fromMediaServer || DVBViewerIsRunning()) {
            // DVBViewerLaunched marks whether this run started DVBViewer; PairingDone closes
            // DVBViewer only then.
            DVBViewerLaunched = false;
        } else {
            DVBViewerLaunched = true;
            FBusy->Show(QStringLiteral("Starting DVBViewer..."));
            QString error;
            if (!LaunchDVBViewer(GlobalSettings().DVBViewerFileName, &error)) {
                FBusy->End();
                ErrorBox(this, QStringLiteral("Failed to launch DVBViewer!\r\n") + error);
                // PrepareRun has already run, so every early return goes through CleanUpAfterRun.
                CleanUpAfterRun();
                return;
            }
            try {
                DVBViewerAccess()->SendCommand(DVBViewerCmdMinimize);
            } catch (const std::exception&) {
                FBusy->End();
                ErrorBox(this, QStringLiteral("Failed to minimize DVBViewer!"));
                CleanUpAfterRun();
                return;
            }
        }
        // The progress dialog stays usable (it can cancel): the busy cursor, not the wait cursor.
        FBusy->Show(QStringLiteral("Analyzing the XMLTV files and DVBViewer's channels..."), Qt::BusyCursor);
        PairingThread = FServices.CreatePairingThread(FilesOfImportableJobs(), frmTaskDialog);
        frmTaskDialog->SetWorker(PairingThread);
        // Both connections are made before Start, so a worker that ends at once still reaches
        // PairingDone and is deleted later.
        connect(PairingThread, &QThread::finished, this, &TfrmMain::PairingDone);
        connect(PairingThread, &QThread::finished, PairingThread, &QObject::deleteLater);
        PairingThreadIsRunning = true;
        PairingThread->Start();
        // exec runs the dialog's own event loop; the finished signal is handled inside this loop.
        frmTaskDialog->exec();
        // Only an error-free run hands the dialog's text to the pairing log and opens the pairing
        // window.
        if (ErrorType == 0) {
            frmParingLog->UpdateText(frmTaskDialog->Text());
            if (DVBVChannels().Count() == 0)
                WarningBox(this, QString::fromLatin1(NoDVBViewerChannelsText));
            if (FServices.ShowPairingWindow) {
                // The window fills its trees before it shows; the wait ends once its own event loop runs.
                FBusy->Show(QStringLiteral("Opening the pairing window..."));
                tiEndBusy->start();
                // Once set, PairingsSaved stays true through later pairings until Test Import
                // shows the clients note and clears it.
                PairingsSaved = FServices.ShowPairingWindow(this) || PairingsSaved;
            } else {
                ErrorBox(this, QStringLiteral("The pairing window is not available in this build"));
            }
        }
    } catch (const std::exception& e) {
        FBusy->End();
        ErrorBox(this, ExceptionMessage(e));
    }
    CleanUpAfterRun();
}

void TfrmMain::PairingDone()
{
    // The running flag is cleared before the report, letting CleanUpAfterRun see that no worker
    // runs.
    PairingThreadIsRunning = false;
    FBusy->End();
    frmTaskDialog->RunEnded();
    if (ErrorType != 0) {
        const QString text =
            QStringLiteral("Error on Analyzing files\r\n") + ErrorLine(ErrorType) + ReasonLine(PairingThread);
        ErrorBox(frmTaskDialog, text);
        frmTaskDialog->AddLine(text);
    } else {
        frmTaskDialog->AddLine(QStringLiteral("Success!"));
    }
    // DVBViewer is closed only when this run launched it; a close that throws is reported in a box
    // and in the dialog.
    if (!DVBViewerLaunched)
        return;
    try {
        DVBViewerAccess()->SendCommand(DVBViewerCmdClose);
        frmTaskDialog->AddLine(QStringLiteral("DVBViewer closed successfully"));
    } catch (const std::exception&) {
        const QString text = QStringLiteral("Error on closing DVBViewer");
        ErrorBox(frmTaskDialog, text);
        frmTaskDialog->AddLine(text);
    }
}

void TfrmMain::btnTestImportClick()
{
    if (!AnyJob(IsImportable)) {
        ErrorBox(this, QStringLiteral("No XMLTV Data files ready for Import!"));
        return;
    }
    if (!ConfirmBox(this,
                    QStringLiteral("Test Import. This will delete all external EPG in DVBViewer/DVBViewer Media "
                                   "Server.\r\nAre you sure?"),
                    true, false))
        return;
    if (!FServices.CreateImportThread) {
        ErrorBox(this, QStringLiteral("The import is not available in this build"));
        return;
    }
    const TGlobalSettings& settings = GlobalSettings();
    // With EPGDestination 0, a DVBViewer must run: it is launched when missing, then its program
    // folder is checked.
    if (settings.EPGDestination == 0) {
        QString error;
        if (!DVBViewerIsRunning() && !LaunchDVBViewer(settings.DVBViewerFileName, &error)) {
            ErrorBox(this, QStringLiteral("Failed to launch DVBViewer\r\n") + error);
            return;
        }
        QString folder;
        if (WrongDVBViewerRunning(&folder)) {
            ErrorBox(this, QStringLiteral("Wrong DVBViewer is running:\r\n") + folder);
            return;
        }
    }
    if (FServices.ClearChannelLists)
        FServices.ClearChannelLists();
    ErrorType = 0;
    frmTaskDialog->PrepareRun(QStringLiteral("Importing EPG"), TTaskKind::tkImport);
    try {
        ImportEPGThread = FServices.CreateImportThread(FilesOfImportableJobs(), frmTaskDialog);
        frmTaskDialog->SetWorker(ImportEPGThread);
        connect(ImportEPGThread, &QThread::finished, this, &TfrmMain::ImportDone);
        connect(ImportEPGThread, &QThread::finished, ImportEPGThread, &QObject::deleteLater);
        ImportEPGThreadIsRunning = true;
        ImportEPGThread->Start();
        frmTaskDialog->exec();
        // The note about clients appears once after pairings were saved, when EPGDestination is 1
        // and clients are set; then PairingsSaved is cleared.
        if (PairingsSaved && settings.EPGDestination == 1 && !settings.ClientsToUpdate.isEmpty()) {
            InformationBox(this, QStringLiteral("The DVBViewer client(s): ") + settings.ClientsToUpdate +
                                     QStringLiteral("\r\n") +
                                     QStringLiteral("will automatically use your new channel pairing."));
            PairingsSaved = false;
        }
    } catch (const std::exception& e) {
        ErrorBox(this, ExceptionMessage(e));
    }
    CleanUpAfterRun();
}

void TfrmMain::ImportDone()
{
    ImportEPGThreadIsRunning = false;
    frmTaskDialog->RunEnded();
    if (ErrorType != 0) {
        const QString text =
            QStringLiteral("Error on importing EPG\r\n") + ErrorLine(ErrorType) + ReasonLine(ImportEPGThread);
        ErrorBox(frmTaskDialog, text);
        frmTaskDialog->AddLine(text);
    } else {
        frmTaskDialog->AddLine(QStringLiteral("Success!"));
    }
}

void TfrmMain::CleanUpAfterRun()
{
    tiEndBusy->stop();
    FBusy->End();
    // The run is ended here only when the dialog still reports one and no worker flag is set. This
    // covers runs that stopped before a worker started, such as a failed DVBViewer launch.
    if (frmTaskDialog->Running() != TTaskKind::tkNone && !PairingThreadIsRunning && !ImportEPGThreadIsRunning)
        frmTaskDialog->RunEnded();
    if (FServices.ClearChannelLists)
        FServices.ClearChannelLists();
    RefreshStepButtons();
    // The dialog's text is cleared last, after a pairing run has copied it into the pairing log.
    frmTaskDialog->ClearText();
}

void TfrmMain::btnViewLOGClick()
{
    // Without the log file there is nothing to view, so only an information box shows.
    if (!QFile::exists(LogFilePath())) {
        InformationBox(this, QStringLiteral("The LOG file is created in silent modes only!\n\rRead help file to "
                                            "\"Automate.\""));
        return;
    }
    // The file is reloaded only when the viewer is hidden; an open viewer keeps its text and place
    // and is just raised.
    if (!frmTavoLog->isVisible())
        frmTavoLog->UpdateText();
    frmTavoLog->show();
    frmTavoLog->raise();
}
