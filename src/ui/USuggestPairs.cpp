/*
 * Shows the matcher's proposals in one sortable table and collects a decision for each. Decisions
 * live in FDecisions, indexed by the order in which the proposals were given. Each row's decision
 * cell stores that index, so sorted rows map back to their proposal, and FDecisionItems reaches a
 * proposal's cell wherever its row has moved. Every change goes through SetDecision, which updates
 * the list, the cell and the counts together. FShowing keeps those cell updates from being read
 * back as clicks. Keys are handled in the event filter, the mouse works through the check boxes
 * and the context menu, and bulk acceptance goes through Accept All.
 */
#include "ui/USuggestPairs.h"

#include "ui/UVisuals.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {

// The order must match the header labels in BuildTable; colCount stays last, as it gives the
// number of columns.
enum TColumn : int { colDecision, colScore, colGuideName, colGuideID, colChannel, colGroup, colWhy, colCount };

// The proposal a row shows, on the decision cell.
constexpr int RolePair = Qt::UserRole;

QTableWidgetItem* Cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable no cell can be edited; AddRow adds ItemIsUserCheckable to the
    // decision cell only.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Where the channel stands in the destination's list: root and category, as far as it has them.
QString GroupOf(const TDVBVChannel& channel)
{
    QStringList parts;
    // For example, root "TV" and category "News" give "TV\News", an empty root gives "News", and
    // both empty give an empty string.
    for (const QString& part : {channel.Root, channel.Category}) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QLatin1Char('\\'));
}

QString DecisionText(TPairDecision decision)
{
    switch (decision) {
    case TPairDecision::pdAccept:
        return QStringLiteral("Accept");
    case TPairDecision::pdReject:
        return QStringLiteral("Reject");
    case TPairDecision::pdUndecided:
        break;
    }
    // Undecided gives an empty string, so its cell shows only the check box.
    return QString();
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

TfrmSuggestPairs::TfrmSuggestPairs(QWidget* parent, QList<TSuggestedPair> pairs)
    : QDialog(parent), FPairs(std::move(pairs)), FDecisions(FPairs.size(), TPairDecision::pdUndecided)
{
    setObjectName(QStringLiteral("frmSuggestPairs"));
    setWindowTitle(QStringLiteral("Suggested Pairs"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    resize(900, 520);

    auto* heading = new QLabel(QStringLiteral("DVBViewer channels without pairing, each with the XMLTV channel whose "
                                              "name is most like its own. Space accepts the selected pairs, Del or R "
                                              "rejects them: a rejected pair is not suggested again."),
                               this);
    heading->setWordWrap(true);
    tblPairs = new QTableWidget(this);
    tblPairs->setObjectName(QStringLiteral("tblPairs"));
    BuildTable();
    BuildActions();
    lblCounts = new QLabel(this);
    lblCounts->setObjectName(QStringLiteral("lblCounts"));
    edtMinScore = new QSpinBox(this);
    edtMinScore->setObjectName(QStringLiteral("edtMinScore"));
    // The spin box only offers scores from ReviewMinScore up to SameNameScore.
    edtMinScore->setRange(ReviewMinScore, SameNameScore);
    edtMinScore->setValue(DefaultMinScore);
    auto* minLabel = new QLabel(QStringLiteral("With a &score of at least:"), this);
    minLabel->setBuddy(edtMinScore);
    btnAcceptFrom = Button(this, "btnAcceptFrom", QStringLiteral("Accept &All"));
    btnAcceptFrom->setToolTip(QStringLiteral("Accepts every pair with this score or more that is not rejected"));
    btnOK = Button(this, "btnOK", QStringLiteral("&OK"));
    btnCancel = Button(this, "btnCancel", QStringLiteral("&Cancel"));
    btnOK->setDefault(true);

    // Two rows, so that the window fits a small screen: the score and the counts, then the buttons.
    auto* scoreRow = new QHBoxLayout;
    scoreRow->addWidget(minLabel);
    scoreRow->addWidget(edtMinScore);
    scoreRow->addWidget(btnAcceptFrom);
    scoreRow->addSpacing(12);
    scoreRow->addWidget(lblCounts, 1);
    lblCounts->setWordWrap(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(tblPairs, 1);
    layout->addLayout(scoreRow);
    layout->addLayout(bottom);

    // The spin box is read at the moment of the click, not when the connection is made.
    connect(btnAcceptFrom, &QPushButton::clicked, this, [this] { AcceptFrom(edtMinScore->value()); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Needs lblCounts, which exists only from this point; BuildTable does not call it.
    UpdateCounts();
    tblPairs->setFocus();
    RestoreWindowPosition(this, true);
}

TfrmSuggestPairs::~TfrmSuggestPairs()
{
    // Saved on destruction, so the position is kept whether the dialog was closed with OK or with
    // Cancel.
    SaveWindowPosition(this, true);
}

void TfrmSuggestPairs::BuildTable()
{
    tblPairs->setColumnCount(colCount);
    tblPairs->setHorizontalHeaderLabels({QStringLiteral("Decision"), QStringLiteral("Score"),
                                         QStringLiteral("XMLTV Channel"), QStringLiteral("XMLTV ID"),
                                         QStringLiteral("DVBViewer Channel"), QStringLiteral("Group"),
                                         QStringLiteral("Why")});
    tblPairs->verticalHeader()->hide();
    tblPairs->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPairs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tblPairs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPairs->setWordWrap(false);
    // Rows exist before AddRow fills them; sorting is still off, so each proposal lands in the row
    // with its own index.
    tblPairs->setRowCount(int(FPairs.size()));
    for (int pair = 0; pair < FPairs.size(); ++pair)
        AddRow(pair);
    // Widths come from the content before the last column is set to stretch.
    FitColumns();
    tblPairs->horizontalHeader()->setStretchLastSection(true);
    // The surest pairs first; the matcher's order (by XMLTV channel) stays within a score.
    tblPairs->setSortingEnabled(true);
    tblPairs->sortItems(colScore, Qt::DescendingOrder);
    // Not selectRow: it would extend the selection while a modifier key is held.
    if (tblPairs->rowCount() > 0)
        tblPairs->setCurrentCell(0, colDecision, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The dialog's eventFilter sees the table's key presses before the table does.
    tblPairs->installEventFilter(this);
    // Connected only after every row is filled, so filling the table never reaches
    // DecisionItemChanged.
    connect(tblPairs, &QTableWidget::itemChanged, this, &TfrmSuggestPairs::DecisionItemChanged);
}

void TfrmSuggestPairs::AddRow(int pair)
{
    // Guide and Service of each proposal are dereferenced, so both must point to objects.
    const TSuggestedPair& p = FPairs.at(pair);
    QTableWidgetItem* decision = Cell(QString());
    decision->setFlags(decision->flags() | Qt::ItemIsUserCheckable);
    // Unchecked matches the undecided state that FDecisions starts with.
    decision->setCheckState(Qt::Unchecked);
    // PairOfRow and DecisionItemChanged read this index back to find the proposal.
    decision->setData(RolePair, pair);
    // AddRow runs for 0, 1, 2 and so on in order, so an item's position in FDecisionItems equals
    // its proposal index.
    FDecisionItems.append(decision);
    // A number, so that the column sorts by value.
    QTableWidgetItem* score = Cell(QString());
    // An int rather than text, so that sorting puts 9 below 10 and not "10" below "9".
    score->setData(Qt::DisplayRole, p.Score);
    // A long reason is cut off in its cell.
    QTableWidgetItem* why = Cell(p.Why);
    why->setToolTip(p.Why);
    const std::pair<int, QTableWidgetItem*> cells[] = {{colDecision, decision},
                                                       {colScore, score},
                                                       {colGuideName, Cell(p.Guide->DisplayName)},
                                                       {colGuideID, Cell(p.Guide->ID)},
                                                       {colChannel, Cell(p.Service->Name)},
                                                       {colGroup, Cell(GroupOf(*p.Service))},
                                                       {colWhy, why}};
    for (const auto& [column, item] : cells)
        tblPairs->setItem(pair, column, item);
}

// The contents, the headers with their sort arrows, and the decisions to come.
void TfrmSuggestPairs::FitColumns()
{
    // Each column is then widened to at least its header text plus 32 pixels; for example, a
    // 25-pixel header over 20-pixel content gives 57.
    tblPairs->resizeColumnsToContents();
    const QFontMetrics metrics = tblPairs->horizontalHeader()->fontMetrics();
    for (int column = 0; column < colCount; ++column) {
        const QString text = tblPairs->horizontalHeaderItem(column)->text();
        tblPairs->setColumnWidth(column, std::max(tblPairs->columnWidth(column), metrics.horizontalAdvance(text) + 32));
    }
    // Room for the check box beside the longest decision text.
    tblPairs->setColumnWidth(colDecision, std::max(tblPairs->columnWidth(colDecision),
                                                   metrics.horizontalAdvance(QStringLiteral("Reject")) + 48));
}

// The mouse's way to the decisions: the table's context menu.
void TfrmSuggestPairs::BuildActions()
{
    // Each entry holds where to store the action, its object name, its text with a shortcut label
    // after the tab, and its decision.
    const std::tuple<QAction**, const char*, QString, TPairDecision> actions[] = {
        {&actAccept, "actAccept", QStringLiteral("&Accept\tSpace"), TPairDecision::pdAccept},
        {&actReject, "actReject", QStringLiteral("&Reject\tDel"), TPairDecision::pdReject},
        {&actUndecided, "actUndecided", QStringLiteral("&Undecided"), TPairDecision::pdUndecided}};
    for (const auto& [action, name, text, decision] : actions) {
        *action = new QAction(text, tblPairs);
        (*action)->setObjectName(QLatin1String(name));
        tblPairs->addAction(*action);
        // From the menu the decision is set as chosen, unlike the keys, which toggle it.
        connect(*action, &QAction::triggered, this, [this, decision] { SetSelected(decision); });
    }
    // A right click on the table shows the actions added to it.
    tblPairs->setContextMenuPolicy(Qt::ActionsContextMenu);
}

int TfrmSuggestPairs::PairOfRow(int row) const
{
    const QTableWidgetItem* item = tblPairs->item(row, colDecision);
    // Gives -1 for a row without a decision cell.
    return item ? item->data(RolePair).toInt() : -1;
}

void TfrmSuggestPairs::SetDecision(int pair, TPairDecision decision)
{
    // The index must be a valid proposal index.
    FDecisions[pair] = decision;
    ShowDecision(pair);
    UpdateCounts();
}

void TfrmSuggestPairs::ShowDecision(int pair)
{
    QTableWidgetItem* item = FDecisionItems.at(pair);
    const TPairDecision decision = FDecisions.at(pair);
    // Both setCheckState and setText emit itemChanged; while FShowing is set, DecisionItemChanged
    // ignores them.
    FShowing = true;
    item->setCheckState(decision == TPairDecision::pdAccept ? Qt::Checked : Qt::Unchecked);
    item->setText(DecisionText(decision));
    FShowing = false;
}

void TfrmSuggestPairs::UpdateCounts()
{
    // The undecided count is not shown: it is the total minus the other two.
    const auto count = [this](TPairDecision decision) { return int(FDecisions.count(decision)); };
    lblCounts->setText(QStringLiteral("%1 suggested: %2 to accept, %3 to reject")
                           .arg(FPairs.size())
                           .arg(count(TPairDecision::pdAccept))
                           .arg(count(TPairDecision::pdReject)));
}

QList<TSuggestedPair> TfrmSuggestPairs::Decided(TPairDecision decision) const
{
    QList<TSuggestedPair> pairs;
    for (int pair = 0; pair < FPairs.size(); ++pair) {
        // Walks in proposal order, however the table is sorted.
        if (FDecisions.at(pair) == decision)
            pairs.append(FPairs.at(pair));
    }
    return pairs;
}

void TfrmSuggestPairs::AcceptFrom(int minScore)
{
    for (int pair = 0; pair < FPairs.size(); ++pair) {
        // For example, with minScore 80, a proposal at 95 is accepted, a rejected one at 80 stays
        // rejected, and one at 70 stays as it is.
        if (FPairs.at(pair).Score >= minScore && FDecisions.at(pair) != TPairDecision::pdReject)
            SetDecision(pair, TPairDecision::pdAccept);
    }
}

QList<int> TfrmSuggestPairs::SelectedPairs() const
{
    QList<int> pairs;
    // One index per selected row, mapped to its proposal because the row order differs from the
    // proposal order.
    for (const QModelIndex& index : tblPairs->selectionModel()->selectedRows())
        pairs.append(PairOfRow(index.row()));
    return pairs;
}

void TfrmSuggestPairs::ToggleSelected(TPairDecision decision)
{
    const QList<int> pairs = SelectedPairs();
    // For example, two selected pairs already accepted both go back to undecided, while an
    // accepted and an undecided pair both become accepted. With nothing selected, all_of is true,
    // but the loop has nothing to do.
    const bool all =
        std::all_of(pairs.cbegin(), pairs.cend(), [&](int pair) { return FDecisions.at(pair) == decision; });
    for (int pair : pairs)
        SetDecision(pair, all ? TPairDecision::pdUndecided : decision);
}

void TfrmSuggestPairs::SetSelected(TPairDecision decision)
{
    for (int pair : SelectedPairs())
        SetDecision(pair, decision);
}

// A click in a check box.
void TfrmSuggestPairs::DecisionItemChanged(QTableWidgetItem* item)
{
    // Skips the updates made by ShowDecision and changes in any column other than the decision.
    if (FShowing || item->column() != colDecision)
        return;
    const int pair = item->data(RolePair).toInt();
    const bool checked = item->checkState() == Qt::Checked;
    // Checking accepts the pair, even one that was rejected; unchecking an accepted pair makes it
    // undecided. A state that already matches the stored decision changes nothing.
    if (checked != (FDecisions.at(pair) == TPairDecision::pdAccept))
        SetDecision(pair, checked ? TPairDecision::pdAccept : TPairDecision::pdUndecided);
}

bool TfrmSuggestPairs::eventFilter(QObject* watched, QEvent* event)
{
    // Ahead of the table's own keys: Space would toggle the check box of one cell only, and a letter would
    // search the rows.
    if (watched == tblPairs && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad keys count as unmodified; Space, Delete or R pressed with Shift, Ctrl or Alt goes
        // on to the table.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Space:
                ToggleSelected(TPairDecision::pdAccept);
                // Returning true keeps the table from also handling the key.
                return true;
            case Qt::Key_Delete:
            case Qt::Key_R:
                ToggleSelected(TPairDecision::pdReject);
                return true;
            default:
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
