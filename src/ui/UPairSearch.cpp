/*
 * Provides floating search windows that drive the pairing window: a DVBViewer channel search, an
 * XMLTV channel search, and a pairing search that adds an XMLTV field to the DVBViewer one. Each
 * holds a TfrmPairing given through SetPairingForm and leaves all searching, stepping and pairing
 * to it. After every step, UpdateButtons reads back the focused XMLTV node and the found DVBViewer
 * node. It uses them to fill the labels, enable the buttons and keep those rows out from under the
 * window. Windows are placed beside the pairing window when the program shows them, not when
 * restored.
 */
#include "ui/UPairSearch.h"

#include "pairing/UChannels.h"
#include "ui/UHelp.h"
#include "ui/UPairing.h"
#include "ui/UScreenFit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QCheckBox* NewBox(QWidget* parent, const char* name, const QString& text, bool checked)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

QLabel* NewLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(QStringLiteral("<none>"), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    // Long channel names wrap rather than widen the window beyond a small screen.
    label->setWordWrap(true);
    label->setMinimumWidth(240);
    return label;
}

// Beside the pairing window (right, left, below, above) where the screen has room for all of the search window;
// else over the pairing window's lower right corner, where the trees' hits are kept clear of it.
void PlaceBeside(QWidget* search, const QWidget* pairing)
{
    // With no pairing window, or a hidden one, there is nothing to place against, so the window
    // stays where Qt puts it.
    if (!pairing || !pairing->isVisible())
        return;
    const QRect available = pairing->screen()->availableGeometry();
    const QRect owner = pairing->frameGeometry();
    // frameGeometry includes the title bar and borders, so the client size is grown by the frame
    // margins to compare like with like.
    const QSize size = search->size().grownBy(WindowFrameMargins(search));
    // These are candidate frames touching the pairing window on each side, aligned with its top or
    // left edge; the first one that lies wholly inside the available screen area is used.
    const QRect sides[] = {QRect(QPoint(owner.right() + 1, owner.top()), size),
                           QRect(QPoint(owner.left() - size.width(), owner.top()), size),
                           QRect(QPoint(owner.left(), owner.bottom() + 1), size),
                           QRect(QPoint(owner.left(), owner.top() - size.height()), size)};
    for (const QRect& side : sides) {
        if (available.contains(side)) {
            MoveFrame(search, side.topLeft());
            return;
        }
    }
    // The fallback puts the search window's lower right corner on the pairing window's, pulled in
    // to the screen edge if that is nearer, then clamped so its top left stays on screen. Example:
    // with the pairing frame's right at 1000 and bottom at 800, a screen reaching 1919 by 1079,
    // and a 400 by 300 search frame, the corner is (601, 501).
    const QPoint corner(std::min(owner.right(), available.right()) - size.width() + 1,
                        std::min(owner.bottom(), available.bottom()) - size.height() + 1);
    MoveFrame(search, QPoint(std::max(corner.x(), available.left()), std::max(corner.y(), available.top())));
}

// Maps the item's row from viewport coordinates to global ones, so it can be compared with a frame
// geometry.
QRect OnScreen(const QTreeWidget* tree, const QTreeWidgetItem* hit)
{
    const QRect itemRect = tree->visualItemRect(hit);
    return QRect(tree->viewport()->mapToGlobal(itemRect.topLeft()), itemRect.size());
}

// A hit under the search window goes to the far end of its tree, away from the window; where the tree cannot
// scroll that far, the window moves above or below the hit.
void KeepClearOf(QWidget* search, QTreeWidget* tree, QTreeWidgetItem* hit)
{
    // Acts only when the window is shown and the hit's row actually lies under its frame.
    if (!search->isVisible() || !tree || !hit || !search->frameGeometry().intersects(OnScreen(tree, hit)))
        return;
    const QRect cover = search->frameGeometry();
    // If the window's centre is below the tree's centre, the hit is scrolled to the top of the
    // view; otherwise it is scrolled to the bottom.
    const bool coverBelow = cover.center().y() > tree->mapToGlobal(tree->rect().center()).y();
    tree->scrollToItem(hit, coverBelow ? QAbstractItemView::PositionAtTop : QAbstractItemView::PositionAtBottom);
    // The row is measured again after scrolling, because a tree that cannot scroll far enough
    // leaves it overlapping.
    const QRect row = OnScreen(tree, hit);
    if (!cover.intersects(row))
        return;
    // The window then moves just above the row if the screen has room, else just below it; with
    // room for neither it stays put. Only its vertical position changes.
    const QRect available = search->screen()->availableGeometry();
    if (row.top() - cover.height() >= available.top())
        MoveFrame(search, QPoint(cover.left(), row.top() - cover.height()));
    else if (row.bottom() + cover.height() <= available.bottom())
        MoveFrame(search, QPoint(cover.left(), row.bottom() + 1));
}

} // namespace

TfrmDVBVSearch::TfrmDVBVSearch(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDVBVSearch"));
    setWindowTitle(QStringLiteral("DVBViewer Channel Search"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    searchLabel->setBuddy(edtSearch);
    grid->addWidget(searchLabel, 0, 0);
    grid->addWidget(edtSearch, 0, 1);
    cbIgnoreSpaces = NewBox(this, "cbIgnoreSpaces", QStringLiteral("Ignore Spaces and -"), true);
    cbIgnoreCase = NewBox(this, "cbIgnoreCase", QStringLiteral("Ignore Upper/Lower &Case"), true);
    grid->addWidget(cbIgnoreSpaces, 1, 1);
    grid->addWidget(cbIgnoreCase, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Found DVBViewer:"), this), 3, 0);
    lblFound = NewLabel(this, "lblFound");
    grid->addWidget(lblFound, 3, 1);
    layout->addLayout(grid);
    auto* dvbvButtons = new QHBoxLayout;
    btnPrev = AddButton("btnPrev", QStringLiteral("P&rev    F1"), QKeySequence(Qt::Key_F1));
    btnNext = AddButton("btnNext", QStringLiteral("&Next    F2"), QKeySequence(Qt::Key_F2));
    btnPair = AddButton("btnPair", QStringLiteral("&PAIR!"), QKeySequence());
    for (QPushButton* button : {btnPrev, btnNext, btnPair})
        dvbvButtons->addWidget(button);
    layout->addLayout(dvbvButtons);

    // FExtra is an empty, hidden panel under the DVBViewer buttons; TfrmPairSearch fills it and
    // shows it.
    FExtra = new QWidget(this);
    FExtra->setObjectName(QStringLiteral("pnlExtra"));
    auto* extra = new QVBoxLayout(FExtra);
    extra->setContentsMargins(0, 0, 0, 0);
    FExtra->setVisible(false);
    layout->addWidget(FExtra);

    auto* xmltv = new QGroupBox(QStringLiteral("XMLTV Channels:"), this);
    auto* xmltvLayout = new QGridLayout(xmltv);
    lblXMLTV = NewLabel(xmltv, "lblXMLTV");
    xmltvLayout->addWidget(lblXMLTV, 0, 0, 1, 4);
    btnXMLTVPrev = AddButton("btnXMLTVPrev", QStringLiteral("Prev    F5"), QKeySequence(Qt::Key_F5));
    btnXMLTVNext = AddButton("btnXMLTVNext", QStringLiteral("Next    F6"), QKeySequence(Qt::Key_F6));
    btnPrevUnpaired = AddButton("btnPrevUnpaired", QStringLiteral("Prev unpaired     F7"), QKeySequence(Qt::Key_F7));
    btnNextUnpaired = AddButton("btnNextUnpaired", QStringLiteral("Next unpaired     F8"), QKeySequence(Qt::Key_F8));
    xmltvLayout->addWidget(btnXMLTVPrev, 1, 0);
    xmltvLayout->addWidget(btnXMLTVNext, 1, 1);
    xmltvLayout->addWidget(btnPrevUnpaired, 1, 2);
    xmltvLayout->addWidget(btnNextUnpaired, 1, 3);
    layout->addWidget(xmltv);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    btnOK = AddButton("btnOK", QStringLiteral("&OK"), QKeySequence());
    btnHelp = AddButton("btnHelp", QStringLiteral("&Help"), QKeySequence());
    // Help stays hidden here; only TfrmPairSearch shows it and gives it a topic.
    btnHelp->setVisible(false);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnHelp);
    layout->addLayout(bottom);

    // Any change to the search text or to either option restarts the DVBViewer search from the
    // start.
    connect(edtSearch, &QLineEdit::textChanged, this, &TfrmDVBVSearch::SearchDVBVFromStart);
    connect(cbIgnoreSpaces, &QCheckBox::toggled, this, &TfrmDVBVSearch::SearchDVBVFromStart);
    connect(cbIgnoreCase, &QCheckBox::toggled, this, &TfrmDVBVSearch::SearchDVBVFromStart);
    connect(btnNext, &QPushButton::clicked, this, [this] { SearchDVBV(true); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { SearchDVBV(false); });
    // Pairs the focused XMLTV node with the found DVBViewer node. Pair is then disabled whatever
    // UpdateButtons decided, until the next search or step refreshes the buttons.
    connect(btnPair, &QPushButton::clicked, this, [this] {
        if (FPairing && btnPair->isEnabled())
            FPairing->DoPair(XMLTVNode(), FPairing->DVBVFoundNode());
        UpdateButtons();
        btnPair->setEnabled(false);
    });
    // Makes a click handler from a TfrmPairing step member function: it runs the step on the
    // pairing form, if there is one, and then refreshes.
    auto move = [this](void (TfrmPairing::*step)()) {
        return [this, step] {
            if (FPairing)
                (FPairing->*step)();
            UpdateButtons();
        };
    };
    connect(btnXMLTVPrev, &QPushButton::clicked, this, move(&TfrmPairing::DoXMLTVPrev));
    connect(btnXMLTVNext, &QPushButton::clicked, this, move(&TfrmPairing::DoXMLTVNext));
    connect(btnPrevUnpaired, &QPushButton::clicked, this, move(&TfrmPairing::DoXMLTVPrevUnpaired));
    connect(btnNextUnpaired, &QPushButton::clicked, this, move(&TfrmPairing::DoXMLTVNextUnpaired));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

QPushButton* TfrmDVBVSearch::AddButton(const char* name, const QString& text, const QKeySequence& key)
{
    auto* button = new QPushButton(text, this);
    button->setObjectName(QLatin1String(name));
    // With autoDefault off, a focused button never becomes the dialog's default, so Enter in a
    // search field does not click it.
    button->setAutoDefault(false);
    if (!key.isEmpty()) {
        // The key works only while its button is enabled, as the button itself does.
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
    return button;
}

void TfrmDVBVSearch::SetPairingForm(TfrmPairing* form)
{
    FPairing = form;
    UpdateButtons();
}

QTreeWidgetItem* TfrmDVBVSearch::XMLTVNode() const
{
    return FPairing ? FPairing->XMLTVFocusNode() : nullptr;
}

bool TfrmDVBVSearch::IgnoreSpaces() const
{
    return cbIgnoreSpaces->isChecked();
}

bool TfrmDVBVSearch::IgnoreCase() const
{
    return cbIgnoreCase->isChecked();
}

// Resets the pairing form's DVBViewer search and searches forward from the first channel. Focus
// goes back to the search field, so typing can continue after an option box was clicked.
void TfrmDVBVSearch::SearchDVBVFromStart()
{
    if (!FPairing)
        return;
    FPairing->ResetDVBVSearching();
    FPairing->FindDVBVPartialMatch(edtSearch->text(), IgnoreSpaces(), IgnoreCase(), true);
    edtSearch->setFocus();
    UpdateButtons();
}

// Steps from the current hit to the next (increasing) or previous match for the same text and
// options.
void TfrmDVBVSearch::SearchDVBV(bool increasing)
{
    if (FPairing)
        FPairing->FindDVBVPartialMatch(edtSearch->text(), IgnoreSpaces(), IgnoreCase(), increasing);
    UpdateButtons();
}

void TfrmDVBVSearch::UpdateButtons()
{
    QTreeWidgetItem* xmltv = XMLTVNode();
    QTreeWidgetItem* hit = FPairing ? FPairing->DVBVFoundNode() : nullptr;
    // Pair is enabled only when there is both a focused XMLTV node and a found DVBViewer node, and
    // the two are not already paired.
    btnPair->setEnabled(xmltv && hit && !FPairing->IsDVBVPairedVisual(xmltv, hit));
    lblFound->setText(hit ? TfrmPairing::GetFullDVBVChannelName(*TfrmPairing::DVBVOf(hit)) : QStringLiteral("<none>"));
    lblXMLTV->setText(xmltv ? TfrmPairing::GetFullXMLTVChannelName(*TfrmPairing::XMLTVOf(xmltv))
                            : QStringLiteral("<none>"));
    const QString text = edtSearch->text();
    btnNext->setEnabled(FPairing && FPairing->ThereIsANextDVBV(text, IgnoreSpaces(), IgnoreCase()));
    btnPrev->setEnabled(FPairing && FPairing->ThereIsAPrevDVBV(text, IgnoreSpaces(), IgnoreCase()));
    // xmltv is non-null only when FPairing is set, so these calls never run without a pairing
    // form.
    btnPrevUnpaired->setEnabled(xmltv && FPairing->FindPrevXMLTVUnpairedNode(xmltv));
    btnNextUnpaired->setEnabled(xmltv && FPairing->FindNextXMLTVUnpairedNode(xmltv));
    btnXMLTVPrev->setEnabled(xmltv != nullptr);
    btnXMLTVNext->setEnabled(xmltv != nullptr);
    // The DVBViewer hit is kept clear first, then the XMLTV node, so the second call may move the
    // window again.
    if (FPairing) {
        KeepClearOf(this, FPairing->DVBVTree(), hit);
        KeepClearOf(this, FPairing->XMLTVTree(), xmltv);
    }
}

void TfrmDVBVSearch::showEvent(QShowEvent* event)
{
    // Only a show made by the program places the window; a spontaneous show, such as a restore
    // from minimized, keeps the position the user left it at.
    if (!event->spontaneous())
        PlaceBeside(this, FPairing);
    QDialog::showEvent(event);
    // UpdateButtons runs after the base showEvent, once the window is visible, because KeepClearOf
    // does nothing for a hidden window.
    if (!event->spontaneous())
        UpdateButtons();
}

// Hiding the window ends the DVBViewer search on the pairing form, so the next show starts fresh.
void TfrmDVBVSearch::hideEvent(QHideEvent* event)
{
    if (FPairing)
        FPairing->ResetDVBVSearching();
    QDialog::hideEvent(event);
}

// Uses the same scheme for the XMLTV tree alone, with its F1/F2 shortcuts made directly rather
// than through AddButton.
TfrmXMLTVSearch::TfrmXMLTVSearch(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmXMLTVSearch"));
    setWindowTitle(QStringLiteral("XMLTV Channel Search"));
    auto* layout = new QGridLayout(this);
    auto* searchLabel = new QLabel(QStringLiteral("&Search:"), this);
    edtSearch = new QLineEdit(this);
    edtSearch->setObjectName(QStringLiteral("edtSearch"));
    searchLabel->setBuddy(edtSearch);
    cbIgnoreSpaces = NewBox(this, "cbIgnoreSpaces", QStringLiteral("Ignore Spaces and -"), true);
    cbIgnoreCase = NewBox(this, "cbIgnoreCase", QStringLiteral("Ignore Upper/Lower &Case"), true);
    lblXMLTV = NewLabel(this, "lblXMLTV");
    btnPrev = new QPushButton(QStringLiteral("P&rev    F1"), this);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext = new QPushButton(QStringLiteral("&Next    F2"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    auto* btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    for (QPushButton* button : {btnPrev, btnNext, btnOK})
        button->setAutoDefault(false);
    layout->addWidget(searchLabel, 0, 0);
    layout->addWidget(edtSearch, 0, 1, 1, 2);
    layout->addWidget(cbIgnoreSpaces, 1, 1, 1, 2);
    layout->addWidget(cbIgnoreCase, 2, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("XMLTV:"), this), 3, 0);
    layout->addWidget(lblXMLTV, 3, 1, 1, 2);
    layout->addWidget(btnPrev, 4, 1);
    layout->addWidget(btnNext, 4, 2);
    layout->addWidget(btnOK, 5, 2);
    // Makes a handler that steps to the next or previous XMLTV match and then refreshes.
    auto step = [this](bool increasing) {
        return [this, increasing] {
            if (FPairing)
                FPairing->FindXMLTVPartialMatch(edtSearch->text(), cbIgnoreSpaces->isChecked(),
                                                cbIgnoreCase->isChecked(), increasing, true);
            UpdateButtons();
        };
    };
    connect(btnNext, &QPushButton::clicked, this, step(true));
    connect(btnPrev, &QPushButton::clicked, this, step(false));
    // F1 and F2 click Prev and Next only while those are enabled; the lambda captures a plain
    // pointer copy, target, rather than the structured binding.
    for (const auto& [key, button] : {std::pair{Qt::Key_F1, btnPrev}, std::pair{Qt::Key_F2, btnNext}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        QPushButton* target = button;
        connect(shortcut, &QShortcut::activated, target, [target] {
            if (target->isEnabled())
                target->click();
        });
    }
    // Each change of the text restarts the XMLTV search from the first channel.
    connect(edtSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (FPairing)
            FPairing->SearchXMLTVFromFirst(text, cbIgnoreSpaces->isChecked(), cbIgnoreCase->isChecked());
        UpdateButtons();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmXMLTVSearch::SetPairingForm(TfrmPairing* form)
{
    FPairing = form;
    UpdateButtons();
}

void TfrmXMLTVSearch::UpdateButtons()
{
    QTreeWidgetItem* focus = FPairing ? FPairing->XMLTVFocusNode() : nullptr;
    const QString text = edtSearch->text();
    const bool spaces = cbIgnoreSpaces->isChecked();
    const bool ignoreCase = cbIgnoreCase->isChecked();
    // Next and Prev follow whether the pairing form reports a further XMLTV match for the current
    // text and options.
    btnNext->setEnabled(FPairing && FPairing->ThereIsANextXMLTV(text, spaces, ignoreCase));
    btnPrev->setEnabled(FPairing && FPairing->ThereIsAPrevXMLTV(text, spaces, ignoreCase));
    lblXMLTV->setText(focus ? TfrmPairing::GetFullXMLTVChannelName(*TfrmPairing::XMLTVOf(focus))
                            : QStringLiteral("<none>"));
    if (FPairing)
        KeepClearOf(this, FPairing->XMLTVTree(), focus);
}

void TfrmXMLTVSearch::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        PlaceBeside(this, FPairing);
    QDialog::showEvent(event);
    if (!event->spontaneous())
        UpdateButtons();
}

// Adds an XMLTV search row to the DVBViewer search. It shares the two option boxes and adds Auto
// Paste, which copies each DVBViewer search text into the XMLTV field.
TfrmPairSearch::TfrmPairSearch(QWidget* parent) : TfrmDVBVSearch(parent)
{
    setObjectName(QStringLiteral("frmPairSearch"));
    setWindowTitle(QStringLiteral("Pairing Search"));
    // The DVBViewer field of this window is "&Search (DVBViewer):".
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == edtSearch)
            label->setText(QStringLiteral("&Search (DVBViewer):"));
    }
    cbAutoPaste = NewBox(FExtra, "cbAutoPaste", QStringLiteral("&Auto Paste"), true);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("S&earch:"), FExtra);
    edtXMLTVSearch = new QLineEdit(FExtra);
    edtXMLTVSearch->setObjectName(QStringLiteral("edtXMLTVSearch"));
    label->setBuddy(edtXMLTVSearch);
    btnPrevMatch = AddButton("btnPrevMatch", QStringLiteral("Prev &Match    F11"), QKeySequence(Qt::Key_F11));
    btnNextMatch = AddButton("btnNextMatch", QStringLiteral("Next Ma&tch    F12"), QKeySequence(Qt::Key_F12));
    row->addWidget(label);
    row->addWidget(edtXMLTVSearch, 1);
    row->addWidget(btnPrevMatch);
    row->addWidget(btnNextMatch);
    FExtra->layout()->addWidget(cbAutoPaste);
    static_cast<QVBoxLayout*>(FExtra->layout())->addLayout(row);
    FExtra->setVisible(true);
    btnHelp->setVisible(true);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(htPairSearch); });
    // Connected after the base's textChanged handler, so the DVBViewer search runs first; setting
    // the XMLTV text then fires that field's own textChanged and the XMLTV search.
    connect(edtSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (cbAutoPaste->isChecked())
            edtXMLTVSearch->setText(text);
    });
    // Each change of the XMLTV text searches from the first XMLTV channel. Both button sets are
    // refreshed, since the focused XMLTV node also decides Pair and the unpaired steps.
    connect(edtXMLTVSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (FPairing)
            FPairing->SearchXMLTVFromFirst(text, IgnoreSpaces(), IgnoreCase());
        UpdateButtons();
        UpdateXMLTVButtons();
    });
    connect(btnPrevMatch, &QPushButton::clicked, this, [this] { SearchXMLTV(false); });
    connect(btnNextMatch, &QPushButton::clicked, this, [this] { SearchXMLTV(true); });
    // FPairing is still null here, so both match buttons start disabled and stay so until the
    // XMLTV text changes.
    UpdateXMLTVButtons();
}

// Steps to the next or previous XMLTV match, using the same option boxes as the DVBViewer search.
void TfrmPairSearch::SearchXMLTV(bool increasing)
{
    if (FPairing)
        FPairing->FindXMLTVPartialMatch(edtXMLTVSearch->text(), IgnoreSpaces(), IgnoreCase(), increasing, true);
    UpdateButtons();
    UpdateXMLTVButtons();
}

void TfrmPairSearch::UpdateXMLTVButtons()
{
    const QString text = edtXMLTVSearch->text();
    btnNextMatch->setEnabled(FPairing && FPairing->ThereIsANextXMLTV(text, IgnoreSpaces(), IgnoreCase()));
    btnPrevMatch->setEnabled(FPairing && FPairing->ThereIsAPrevXMLTV(text, IgnoreSpaces(), IgnoreCase()));
}
