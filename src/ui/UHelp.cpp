/*
 * Shows help pages in their own windows, one window per topic number, and keeps them usable while
 * a modal window is open. THelpWindowsManager holds one QPointer slot per topic in FWindows.
 * ShowHelp either brings an existing window forward or creates a TfrmHelp, which loads its page on
 * its first show. A window deletes itself on close, and its destructor clears its slot through the
 * global Manager, so SetHelpManager must run before help is asked for. While a modal window is
 * active, help windows are reparented onto it, and an event filter on it hands them back when it
 * hides.
 */
#include "ui/UHelp.h"

#include "core/UFolders.h"
#include "ui/UMessageBoxes.h"
#include "ui/USizeGripPanel.h"
#include "ui/UVisuals.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>

namespace {

// SetHelpManager sets it, and TfrmHelp's destructor reads it. The manager's destructor resets it
// to null, so windows closed after that leave it alone.
THelpWindowsManager* Manager = nullptr;

// This is indexed by topic number, so the order must follow THelpTopic: index 1 "Pairing" is
// htPairing, and so on up to index 11.
const std::array<const char*, HelpTopicCount> TopicNames = {
    "Main",     "Pairing", "EditJob",     "Options",    "ReadMe", "AutomateHowTo",
    "AutoPair", "Timings", "AutoAskPair", "PairSearch", "Format", "AutomateTecnical"};

// Every lookup by id passes through this check, so an id below 0 or above 11 yields nothing
// instead of indexing out of range.
bool ValidTopic(int HID)
{
    return HID >= 0 && HID < HelpTopicCount;
}

QString HelpCaption(const QString& HName)
{
    // "Main" gives the caption "Help-Main".
    return QStringLiteral("Help") + QLatin1Char('-') + HName;
}

// Called before the window is shown, or while it is: a shown window keeps its place and stays shown.
void Reparent(TfrmHelp* window, QWidget* parent)
{
    // With the same parent there is nothing to do, and the window is not hidden and shown again.
    if (window->parentWidget() == parent)
        return;
    // Qt hides a widget whose parent changes, so the visibility and position are read before the
    // change and restored after it.
    const bool shown = window->isVisible();
    const QPoint place = window->pos();
    // The window's own flags are passed on so that it stays a separate window instead of becoming
    // a child drawn inside the parent.
    window->setParent(parent, window->windowFlags());
    if (shown) {
        window->move(place);
        window->show();
    }
}

} // namespace

QString HelpTopicName(int HID)
{
    return ValidTopic(HID) ? QLatin1String(TopicNames[static_cast<size_t>(HID)]) : QString();
}

QString HelpFileName(const QString& HName)
{
    // The page is found by name, not by id: "Pairing" gives HelpFolder() followed by
    // "Pairing.html".
    return HelpFolder() + HName + QStringLiteral(".html");
}

TfrmHelp::TfrmHelp(const QString& HName, int HID, QWidget* parent) : QDialog(parent), FHName(HName), FHID(HID)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(HelpCaption(HName));
    // Closing deletes the window, and its destructor then frees the manager's slot for its topic.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    reHelp = new QTextBrowser(this);
    reHelp->setObjectName(QStringLiteral("reHelp"));
    reHelp->setOpenExternalLinks(true);
    reHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    reHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Copy first selects the whole page, so the user sees what was taken, and then returns its
    // plain text.
    QPushButton* btnOK = AddCopyAndOKPanel(this, reHelp, [this] {
        reHelp->selectAll();
        return reHelp->toPlainText();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::close);
    // Back joins OK's panel, first in its row when that panel uses a box layout. It starts
    // disabled and then follows backwardAvailable.
    btnBack = new QPushButton(QStringLiteral("&Back"), btnOK->parentWidget());
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnBack->setEnabled(false);
    btnBack->setAutoDefault(false);
    if (auto* buttons = qobject_cast<QBoxLayout*>(btnOK->parentWidget()->layout()))
        buttons->insertWidget(0, btnBack);
    connect(btnBack, &QPushButton::clicked, reHelp, &QTextBrowser::backward);
    connect(reHelp, &QTextBrowser::backwardAvailable, btnBack, &QWidget::setEnabled);
    // As in a web browser, whichever control has the focus.
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    connect(back, &QShortcut::activated, reHelp, &QTextBrowser::backward);
    connect(reHelp, &QTextBrowser::sourceChanged, this, &TfrmHelp::SourceChanged);
    resize(620, 520);
    RestoreWindowPosition(this, true);
}

TfrmHelp::~TfrmHelp()
{
    SaveWindowPosition(this, true);
    // Only the window still registered for its topic clears the slot, and nothing happens when
    // there is no manager.
    if (Manager && Manager->Window(FHID) == this)
        Manager->Remove(FHID);
}

QString TfrmHelp::Text() const
{
    return reHelp->toPlainText();
}

void TfrmHelp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The page is read on the first show only, so later shows, such as after reparenting, keep the
    // page and history the user has reached.
    if (!FLoaded)
        LoadTopic();
}

void TfrmHelp::LoadTopic()
{
    // This is set before loading, so a missing page is not tried again on every show.
    FLoaded = true;
    const QString fileName = HelpFileName(FHName);
    if (!QFile::exists(fileName)) {
        reHelp->setPlainText(QStringLiteral("The help page was not found: ") + fileName);
        return;
    }
    reHelp->setSource(QUrl::fromLocalFile(fileName));
}

void TfrmHelp::ShowOwnTopic()
{
    const QUrl own = QUrl::fromLocalFile(HelpFileName(FHName));
    // Before the first show, showEvent will load the own page anyway, and an unchanged or missing
    // page is not reloaded.
    if (FLoaded && reHelp->source() != own && QFile::exists(own.toLocalFile()))
        reHelp->setSource(own);
}

void TfrmHelp::SourceChanged(const QUrl& source)
{
    // A link's target is another topic's page: the caption names that topic.
    const QString topic = QFileInfo(source.path()).completeBaseName();
    // A source of ".../Pairing.html" gives "Pairing". A source without a file name keeps the
    // window's own topic.
    setWindowTitle(HelpCaption(topic.isEmpty() ? FHName : topic));
}

THelpWindowsManager::~THelpWindowsManager()
{
    // Each deleted window calls Remove on this manager from its destructor, so CloseAll must run
    // while Manager still points here.
    CloseAll();
    if (Manager == this)
        Manager = nullptr;
}

void THelpWindowsManager::CloseAll()
{
    // Slots of windows already gone hold null, and deleting null does nothing.
    for (QPointer<TfrmHelp>& window : FWindows)
        delete window.data();
}

void THelpWindowsManager::ShowHelp(const QString& HName, int HID)
{
    if (!ValidTopic(HID))
        return;
    // An open topic is reused: it goes back to its own page, moves under the current modal window
    // if there is one, and is raised.
    if (IsLaunched(HID)) {
        Window(HID)->ShowOwnTopic();
        AttachToModalWindow(Window(HID));
        SetWindowFocus(HID);
        return;
    }
    TfrmHelp* window = nullptr;
    // If construction, registration or showing throws, the slot is cleared and any built window is
    // deleted before the error shows. The window stays null when the constructor itself threw.
    try {
        window = new TfrmHelp(HName, HID);
        Add(HID, window);
        AttachToModalWindow(window);
        window->show();
    } catch (...) {
        Remove(HID);
        delete window;
        ErrorBox(nullptr, QStringLiteral("Could not create/show help window"));
    }
}

void THelpWindowsManager::AttachToModalWindow(TfrmHelp* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    // With no modal window, or when the help window is itself the modal one, the help window is
    // left as it is.
    if (!modal || modal == window)
        return;
    Reparent(window, modal);
    // The filter lets eventFilter see the modal window hide. Qt activates a filter installed twice
    // only once.
    modal->installEventFilter(this);
}

void THelpWindowsManager::HandBack(const QWidget* modal)
{
    // The modal window under the closing one, if any, still blocks the others.
    QWidget* next = QApplication::activeModalWidget();
    // While it hides, the closing window may still be reported as the active modal one. Then the
    // help windows get no parent and become top-level again.
    if (next == modal)
        next = nullptr;
    for (const QPointer<TfrmHelp>& window : FWindows) {
        if (window && window->parentWidget() == modal) {
            Reparent(window, next);
            // The next modal window is watched in turn, so the hand-back repeats as a stack of
            // modal windows closes one by one.
            if (next)
                next->installEventFilter(this);
        }
    }
}

bool THelpWindowsManager::eventFilter(QObject* watched, QEvent* event)
{
    // A minimized window is hidden too, but stays modal.
    if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
        // The filter is removed first, so each modal window hands back only once; a later attach
        // installs it again.
        watched->removeEventFilter(this);
        HandBack(static_cast<QWidget*>(watched));
    }
    // The event is not consumed, so the modal window still hides as usual.
    return QObject::eventFilter(watched, event);
}

void THelpWindowsManager::Add(int HID, TfrmHelp* window)
{
    if (ValidTopic(HID))
        FWindows[static_cast<size_t>(HID)] = window;
}

void THelpWindowsManager::Remove(int HID)
{
    if (ValidTopic(HID))
        FWindows[static_cast<size_t>(HID)] = nullptr;
}

bool THelpWindowsManager::IsLaunched(int HID) const
{
    return Window(HID) != nullptr;
}

void THelpWindowsManager::SetWindowFocus(int HID)
{
    TfrmHelp* window = Window(HID);
    if (!window)
        return;
    // A minimized window is restored first, since raising it alone would leave it minimized.
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

TfrmHelp* THelpWindowsManager::Window(int HID) const
{
    // QPointer gives null once the window is deleted, so a closed window counts as not launched.
    return ValidTopic(HID) ? FWindows[static_cast<size_t>(HID)].data() : nullptr;
}

THelpWindowsManager* HelpManager()
{
    return Manager;
}

void SetHelpManager(THelpWindowsManager* manager)
{
    Manager = manager;
}

void ShowHelpTopic(int HID)
{
    if (Manager)
        Manager->ShowHelp(HID);
}
