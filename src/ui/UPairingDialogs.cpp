/*
 * Builds the small modal windows that the pairing window opens: the hide-filter picker, the
 * question about one suggested pair, the auto-pair criteria and the timings editor of one pairing.
 * Each constructor creates its widgets, lays them out and connects their buttons; callers run the
 * window modally and then read its result through Filter(), Answer() or Criteria(). TfrmTimeShare
 * instead writes straight into the TChannelPair it was given, and only when OK is pressed. AskPair
 * sends each question to the handler set by SetAskPairHandler when one is set, and shows a
 * TfrmAskPair only when none is.
 */
#include "ui/UPairingDialogs.h"

#include "core/UGlobals.h"
#include "ui/UHelp.h"
#include "ui/UMessageBoxes.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <tuple>

namespace {

// Creates the button with parent as its owner, names it after name and appends it to layout, so
// buttons appear in the order of the calls.
QPushButton* AddButton(QWidget* parent, QBoxLayout* layout, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    layout->addWidget(button);
    return button;
}

// The box is not placed in any layout; the caller adds it wherever it belongs.
QCheckBox* AddBox(QWidget* parent, const char* name, const QString& text, bool checked)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(checked);
    return box;
}

// A bold line that repeats what the window asks, which its title alone may not show in full.
QLabel* Heading(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setWordWrap(true);
    return label;
}

} // namespace

// filter is a bit mask in which bit i belongs to checkbox FBoxes[i]. The DVBViewer window shows
// bits 0 to 9; the XMLTV window shows only bits 6 to 9, labelled from XMLTVTexts[bit - 6], and
// creates no boxes for bits 0 to 5. For example, filter 0x41 (bits 0 and 6) checks "FTA" and
// "Currently Paired" in the DVBViewer window, but only "Currently Paired" in the XMLTV window.
TfrmHideFilter::TfrmHideFilter(QWidget* parent, bool dvbvTree, uint16_t filter) : QDialog(parent)
{
    setObjectName(QLatin1String(dvbvTree ? "frmDVBVHideFilter" : "frmXMLTVHideFilter"));
    setWindowTitle(dvbvTree ? QStringLiteral("Do NOT Show (DVBV tree)") : QStringLiteral("Do NOT Show (XMLTV tree)"));
    static const char* const DVBVTexts[10] = {"&FTA (not Encrypted)",
                                              "&Encrypted",
                                              "F&avorites",
                                              "&Non Favorites",
                                              "&Radio",
                                              "&TV",
                                              "Currently &Paired",
                                              "Currently Not Paire&d",
                                              "Currently T&ime Shared",
                                              "Currently Not Ti&me Shared"};
    static const char* const XMLTVTexts[4] = {"Currently &Paired", "Currently &Not Paired", "Currently &EPG Shared",
                                              "Currently No&t EPG Shared"};
    auto* layout = new QVBoxLayout(this);
    for (int bit = dvbvTree ? 0 : 6; bit < 10; ++bit) {
        const QString text = QString::fromUtf8(dvbvTree ? DVBVTexts[bit] : XMLTVTexts[bit - 6]);
        // The box is made with an empty name and then named cbHide<bit>, so bit 7 gives cbHide7.
        FBoxes[bit] = AddBox(this, "", text, (filter >> bit) & 1);
        FBoxes[bit]->setObjectName(QStringLiteral("cbHide%1").arg(bit));
        layout->addWidget(FBoxes[bit]);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = AddButton(this, buttons, "btnOK", QStringLiteral("&OK"));
    QPushButton* cancel = AddButton(this, buttons, "btnCancel", QStringLiteral("&Cancel"));
    ok->setDefault(true);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the mask again from the checked boxes only, skipping slots that have no box. An XMLTV
// window therefore never returns bits 0 to 5, even if the filter it was given had them set;
// checking only "Currently Not EPG Shared" there returns 1 << 9 = 512.
uint16_t TfrmHideFilter::Filter() const
{
    uint16_t filter = 0;
    for (int bit = 0; bit < 10; ++bit) {
        if (FBoxes[bit] && FBoxes[bit]->isChecked())
            filter |= uint16_t(1u << bit);
    }
    return filter;
}

// FStopOnEscape follows StopAndIgnore, so Escape means Stop only in the automatic run that also
// shows the Stop and Ignore buttons.
TfrmAskPair::TfrmAskPair(QWidget* parent, const TAskPairRequest& request)
    : QDialog(parent), FStopOnEscape(request.StopAndIgnore)
{
    setObjectName(QStringLiteral("frmAskPair"));
    setWindowTitle(request.Caption);
    auto* layout = new QVBoxLayout(this);
    // Window managers shorten a long title, and the match type is all a user has to judge the pair by.
    layout->addWidget(Heading(this, "lblQuestion", request.Caption.simplified()));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("XMLTV:"), this), 0, 0);
    auto* lblXMLTV = new QLabel(request.XMLTVText, this);
    lblXMLTV->setObjectName(QStringLiteral("lblXMLTV"));
    grid->addWidget(lblXMLTV, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("and"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("DVBViewer:"), this), 2, 0);
    auto* lblDVBV = new QLabel(request.DVBVText, this);
    lblDVBV->setObjectName(QStringLiteral("lblDVBV"));
    grid->addWidget(lblDVBV, 2, 1);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* yes = AddButton(this, buttons, "btnYes", QStringLiteral("&Yes"));
    QPushButton* no = AddButton(this, buttons, "btnNo", QStringLiteral("&No"));
    // Every answer button goes through Answered, so exec() returns Accepted for all of them and
    // the caller tells them apart only by Answer().
    connect(yes, &QPushButton::clicked, this, [this] { Answered(TAskPairAnswer::apYes); });
    connect(no, &QPushButton::clicked, this, [this] { Answered(TAskPairAnswer::apNo); });
    (request.DefaultNo ? no : yes)->setDefault(true);
    // The buttons of an automatic run go on a row of their own: six in one row are wider than a small screen.
    QHBoxLayout* runButtons = nullptr;
    // Stop, Ignore and Help exist only when StopAndIgnore is set; without it the window has just
    // Yes, No and possibly Timings.
    if (request.StopAndIgnore) {
        runButtons = new QHBoxLayout;
        runButtons->addStretch();
        QPushButton* stop = AddButton(this, runButtons, "btnStop", QStringLiteral("&Stop!"));
        QPushButton* ignore = AddButton(this, runButtons, "btnIgnore", QStringLiteral("&Ignore"));
        QPushButton* help = AddButton(this, runButtons, "btnHelp", QStringLiteral("&Help"));
        connect(stop, &QPushButton::clicked, this, [this] { Answered(TAskPairAnswer::apStop); });
        connect(ignore, &QPushButton::clicked, this, [this] { Answered(TAskPairAnswer::apIgnore); });
        connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(htAutoAskPair); });
    }
    // Timings is appended to the first row after Yes and No, not to the row of the automatic run.
    if (request.Timings) {
        QPushButton* timings = AddButton(this, buttons, "btnTimings", QStringLiteral("&Timings..."));
        connect(timings, &QPushButton::clicked, this, [this] { Answered(TAskPairAnswer::apTimings); });
    }
    layout->addLayout(buttons);
    // The Stop/Ignore/Help row goes below the Yes/No row, and only when it was built.
    if (runButtons)
        layout->addLayout(runButtons);
}

// The answer is stored before accept() closes the window, so Answer() is already set when exec()
// returns.
void TfrmAskPair::Answered(TAskPairAnswer answer)
{
    FAnswer = answer;
    accept();
}

void TfrmAskPair::reject()
{
    // Escape is the stop button of an automatic run and "no" elsewhere.
    FAnswer = FStopOnEscape ? TAskPairAnswer::apStop : TAskPairAnswer::apNo;
    QDialog::reject();
}

namespace {

// A function-local static, so the whole program shares one handler, created empty on first use.
TAskPairHandler& AskHandler()
{
    static TAskPairHandler handler;
    return handler;
}

} // namespace

// Replaces the handler; a handler that tests false makes AskPair show the window again.
void SetAskPairHandler(TAskPairHandler handler)
{
    AskHandler() = std::move(handler);
}

// A set handler takes the question entirely and no window is built; otherwise a modal TfrmAskPair
// gives the answer.
TAskPairAnswer AskPair(QWidget* parent, const TAskPairRequest& request)
{
    if (AskHandler())
        return AskHandler()(parent, request);
    TfrmAskPair window(parent, request);
    window.exec();
    return window.Answer();
}

// Every box and field starts from a default-constructed TAutoPairCriteria, so the window does not
// remember the last run's choices. Row t of the grid holds match type t: the use box in column 0,
// the ask box in column 2, and only the mtFirstChars and mtAnyChars rows get a character count
// field in column 1.
TfrmAutoPair::TfrmAutoPair(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAutoPair"));
    setWindowTitle(QStringLiteral("Auto Pair Match/Search Criteria"));
    static const char* const UseNames[MatchTypeCount] = {"cbExactMatch", "cbXinD", "cbDinX", "cbMatchFirst",
                                                         "cbMatchAny"};
    static const char* const UseTexts[MatchTypeCount] = {
        "&Exact Match", "&XML TV channel name contained in DVBViewer name",
        "&DVBViewer channel name contained in XML TV name", "Match &First", "Match &Any"};
    static const char* const AskNames[MatchTypeCount] = {"cbAskE", "cbAskX", "cbAskD", "cbAskF", "cbAskA"};
    const TAutoPairCriteria defaults;
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Match criteria (tried in this order)"), this);
    auto* grid = new QGridLayout(group);
    for (int t = 0; t < MatchTypeCount; ++t) {
        FUse[t] = AddBox(group, UseNames[t], QString::fromUtf8(UseTexts[t]), defaults.Use[t]);
        // The mnemonic is the row's digit, so row 0 reads "Ask &0" and answers to Alt+0.
        FAsk[t] = AddBox(group, AskNames[t], QStringLiteral("Ask &%1").arg(t), defaults.Ask[t]);
        grid->addWidget(FUse[t], t, 0);
        grid->addWidget(FAsk[t], t, 2);
    }
    edtFirstChars = new QLineEdit(defaults.FirstCharsText, group);
    edtFirstChars->setObjectName(QStringLiteral("edtFirstChars"));
    edtAnyChars = new QLineEdit(defaults.AnyCharsText, group);
    edtAnyChars->setObjectName(QStringLiteral("edtAnyChars"));
    for (QLineEdit* edit : {edtFirstChars, edtAnyChars})
        edit->setMaximumWidth(50);
    grid->addWidget(edtFirstChars, mtFirstChars, 1);
    grid->addWidget(edtAnyChars, mtAnyChars, 1);
    layout->addWidget(group);
    // The two sharing searches start unchecked, while ignoring spaces and case start checked.
    cbSearchEPGSharing = AddBox(this, "cbSearchEPGSharing", QStringLiteral("Search for EPG Sharing channels"), false);
    cbSearchTimeSharing =
        AddBox(this, "cbSearchTimeSharing", QStringLiteral("Search for Time Sharing channels"), false);
    cbIgnoreSpaces = AddBox(this, "cbIgnoreSpaces", QStringLiteral("Ignore &Spaces and -"), true);
    cbIgnoreCase = AddBox(this, "cbIgnoreCase", QStringLiteral("Ignore &Upper/Lower Case"), true);
    for (QCheckBox* box : {cbSearchEPGSharing, cbSearchTimeSharing, cbIgnoreSpaces, cbIgnoreCase})
        layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* go = AddButton(this, buttons, "btnGo", QStringLiteral("&Go!"));
    QPushButton* cancel = AddButton(this, buttons, "btnCancel", QStringLiteral("&Cancel"));
    QPushButton* help = AddButton(this, buttons, "btnHelp", QStringLiteral("&Help"));
    go->setDefault(true);
    layout->addLayout(buttons);
    connect(go, &QPushButton::clicked, this, &TfrmAutoPair::btnGoClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(htAutoPair); });
}

// Only the count fields of checked match types are validated, so an unchecked "Match Any" with
// text "x" still lets Go through. At the first bad field the error is shown, focus moves to that
// field and the window stays open; count is only a scratch target for the parse.
void TfrmAutoPair::btnGoClick()
{
    int count = 0;
    const std::tuple<QCheckBox*, QLineEdit*, const char*> fields[] = {
        {FUse[mtFirstChars], edtFirstChars, "Match First"}, {FUse[mtAnyChars], edtAnyChars, "Match Any"}};
    for (const auto& [box, edit, name] : fields) {
        if (box->isChecked() && !ParseCharCount(edit->text(), count)) {
            ErrorBox(this, QStringLiteral("Not a legal number for \"%1\": the number of characters must be 1 or more")
                               .arg(QLatin1String(name)));
            edit->setFocus();
            return;
        }
    }
    accept();
}

// Both count texts are kept exactly as typed, and the counts are parsed from them again here;
// btnGoClick has already checked the text of each match type that is in use.
TAutoPairCriteria TfrmAutoPair::Criteria() const
{
    TAutoPairCriteria criteria;
    for (int t = 0; t < MatchTypeCount; ++t) {
        criteria.Use[t] = FUse[t]->isChecked();
        criteria.Ask[t] = FAsk[t]->isChecked();
    }
    criteria.FirstCharsText = edtFirstChars->text();
    criteria.AnyCharsText = edtAnyChars->text();
    ParseCharCount(criteria.FirstCharsText, criteria.FirstChars);
    ParseCharCount(criteria.AnyCharsText, criteria.AnyChars);
    criteria.SearchEPGSharing = cbSearchEPGSharing->isChecked();
    criteria.SearchTimeSharing = cbSearchTimeSharing->isChecked();
    criteria.Names = TNameOptions{cbIgnoreSpaces->isChecked(), cbIgnoreCase->isChecked()};
    return criteria;
}

namespace {

// A negative value shows as 00:00; otherwise the hour wraps at 24. For example, 90 gives 01:30 and
// 1500 gives 25 h, which wraps to 01:00.
QTime MinutesToTime(int32_t minutes)
{
    return minutes < 0 ? QTime(0, 0) : QTime(minutes / 60 % 24, minutes % 60);
}

QTimeEdit* TimePicker(QWidget* parent, const char* name, int32_t minutes)
{
    auto* picker = new QTimeEdit(MinutesToTime(minutes), parent);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QStringLiteral("HH:mm"));
    return picker;
}

} // namespace

// pair is held by reference and changed only by btnOKClick, so Cancel leaves it as it was. A
// negative tsFrom means no time interval, which leaves the interval box unchecked.
TfrmTimeShare::TfrmTimeShare(QWidget* parent, TChannelPair& pair, const QString& xmltvName, const QString& dvbvName)
    : QDialog(parent), FPair(pair)
{
    setObjectName(QStringLiteral("frmTimeShare"));
    setWindowTitle(QStringLiteral("Force Time Interval and/or Adjust Time"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Heading(this, "lblTitle", windowTitle()));
    auto* names = new QGridLayout;
    names->addWidget(new QLabel(QStringLiteral("For the pairing of channels:"), this), 0, 0, 1, 2);
    names->addWidget(new QLabel(QStringLiteral("XMLTV:"), this), 1, 0);
    lblXMLTV = new QLabel(xmltvName, this);
    lblXMLTV->setObjectName(QStringLiteral("lblXMLTV"));
    names->addWidget(lblXMLTV, 1, 1);
    names->addWidget(new QLabel(QStringLiteral("with"), this), 2, 0);
    names->addWidget(new QLabel(QStringLiteral("DVBViewer:"), this), 3, 0);
    lblDVBV = new QLabel(dvbvName, this);
    lblDVBV->setObjectName(QStringLiteral("lblDVBV"));
    names->addWidget(lblDVBV, 3, 1);
    layout->addLayout(names);

    auto* pnlAdjustTime = new QFrame(this);
    pnlAdjustTime->setObjectName(QStringLiteral("pnlAdjustTime"));
    pnlAdjustTime->setFrameShape(QFrame::StyledPanel);
    auto* adjust = new QGridLayout(pnlAdjustTime);
    auto* adjustLabel = new QLabel(QStringLiteral("&First Adjust Timings by (minutes): "), pnlAdjustTime);
    edtAdjustMinutes = new QLineEdit(QString::number(pair.tsAdjust), pnlAdjustTime);
    edtAdjustMinutes->setObjectName(QStringLiteral("edtAdjustMinutes"));
    adjustLabel->setBuddy(edtAdjustMinutes);
    adjust->addWidget(adjustLabel, 0, 0);
    adjust->addWidget(edtAdjustMinutes, 0, 1);
    adjust->addWidget(new QLabel(QStringLiteral("Then eventually:"), pnlAdjustTime), 1, 0);
    layout->addWidget(pnlAdjustTime);

    auto* pnlTimeInterval = new QFrame(this);
    pnlTimeInterval->setObjectName(QStringLiteral("pnlTimeInterval"));
    pnlTimeInterval->setFrameShape(QFrame::StyledPanel);
    auto* interval = new QGridLayout(pnlTimeInterval);
    cbUseTimeInterval = AddBox(pnlTimeInterval, "cbUseTimeInterval",
                               QStringLiteral("O&nly import XMLTV EPG in time interval :"), pair.tsFrom >= 0);
    tpFrom = TimePicker(pnlTimeInterval, "tpFrom", pair.tsFrom);
    // Without an interval, the To picker shows 00:00 whatever tsTo holds.
    tpTo = TimePicker(pnlTimeInterval, "tpTo", pair.tsFrom >= 0 ? pair.tsTo : -1);
    auto* fromLabel = new QLabel(QStringLiteral("F&rom:"), pnlTimeInterval);
    fromLabel->setBuddy(tpFrom);
    auto* toLabel = new QLabel(QStringLiteral("&To:"), pnlTimeInterval);
    toLabel->setBuddy(tpTo);
    interval->addWidget(cbUseTimeInterval, 0, 0, 1, 4);
    interval->addWidget(fromLabel, 1, 0);
    interval->addWidget(tpFrom, 1, 1);
    interval->addWidget(toLabel, 1, 2);
    interval->addWidget(tpTo, 1, 3);
    layout->addWidget(pnlTimeInterval);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = AddButton(this, buttons, "btnOK", QStringLiteral("&OK"));
    QPushButton* cancel = AddButton(this, buttons, "btnCancel", QStringLiteral("&Cancel"));
    QPushButton* help = AddButton(this, buttons, "btnHelp", QStringLiteral("&Help"));
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &TfrmTimeShare::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic(htTimings); });
    // Any edit runs Changed, which enables OK and turns the pickers on or off with the interval
    // box.
    connect(cbUseTimeInterval, &QCheckBox::toggled, this, &TfrmTimeShare::Changed);
    connect(tpFrom, &QTimeEdit::timeChanged, this, &TfrmTimeShare::Changed);
    connect(tpTo, &QTimeEdit::timeChanged, this, &TfrmTimeShare::Changed);
    connect(edtAdjustMinutes, &QLineEdit::textChanged, this, &TfrmTimeShare::Changed);
    // Sets the pickers' enabled state at once; showEvent disables OK again when the window
    // appears.
    Changed();
}

void TfrmTimeShare::Changed()
{
    btnOK->setEnabled(true);
    tpFrom->setEnabled(cbUseTimeInterval->isChecked());
    tpTo->setEnabled(cbUseTimeInterval->isChecked());
}

void TfrmTimeShare::showEvent(QShowEvent* event)
{
    // Changed runs again here because it also enables OK, which the next line undoes, so OK stays
    // off until the user edits something.
    QDialog::showEvent(event);
    Changed();
    // OK needs a change first.
    btnOK->setEnabled(false);
}

// The interval is stored as minutes since midnight, so 13:45 becomes 13 * 60 + 45 = 825; with the
// box unchecked both ends become -1.
void TfrmTimeShare::btnOKClick()
{
    if (cbUseTimeInterval->isChecked()) {
        FPair.tsFrom = tpFrom->time().hour() * 60 + tpFrom->time().minute();
        FPair.tsTo = tpTo->time().hour() * 60 + tpTo->time().minute();
    } else {
        FPair.tsFrom = -1;
        FPair.tsTo = -1;
    }
    // If ParseAdjustMinutes throws, tsAdjust keeps its previous value while the interval above is
    // already stored; the message is shown and the window still closes as accepted.
    try {
        FPair.tsAdjust = ParseAdjustMinutes(edtAdjustMinutes->text());
    } catch (const TavoException& e) {
        ErrorBox(this, e.Message());
    }
    accept();
}
