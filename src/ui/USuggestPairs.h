#pragma once

#include "pairing/USuggestedPairs.h"

#include <QDialog>
#include <QList>

class QAction;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTableWidgetItem;

enum class TPairDecision { pdUndecided, pdAccept, pdReject };

// "Suggested Pairs": the matcher's proposals for the channels without pairings in one sortable table, each to be
// accepted, rejected or left for another time. The window only collects the decisions; the pairing window pairs
// what was accepted and keeps what was rejected.
class TfrmSuggestPairs final : public QDialog
{
    Q_OBJECT

public:
    TfrmSuggestPairs(QWidget* parent, QList<TSuggestedPair> pairs);
    ~TfrmSuggestPairs() override;

    // Proposals are numbered in the order they were given; sorting the table moves rows, not numbers.
    TPairDecision Decision(int pair) const { return FDecisions.at(pair); }
    void SetDecision(int pair, TPairDecision decision);
    // The proposals with that decision, in the order they were given.
    QList<TSuggestedPair> Decided(TPairDecision decision) const;
    // "Accept All": every proposal with at least minScore that is not rejected.
    void AcceptFrom(int minScore);
    int PairOfRow(int row) const;
    QTableWidget* Table() const { return tblPairs; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTable();
    void AddRow(int pair);
    void FitColumns();
    void BuildActions();
    void ShowDecision(int pair);
    void UpdateCounts();
    QList<int> SelectedPairs() const;
    // Space and Del: the decision for the selected rows, or back to undecided when all of them have it already.
    void ToggleSelected(TPairDecision decision);
    void SetSelected(TPairDecision decision);
    void DecisionItemChanged(QTableWidgetItem* item);

    QList<TSuggestedPair> FPairs;
    QList<TPairDecision> FDecisions;
    // By proposal: the items stay the same when the table sorts its rows.
    QList<QTableWidgetItem*> FDecisionItems;
    bool FShowing = false;

    QTableWidget* tblPairs = nullptr;
    QLabel* lblCounts = nullptr;
    QSpinBox* edtMinScore = nullptr;
    QPushButton* btnAcceptFrom = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QAction* actAccept = nullptr;
    QAction* actReject = nullptr;
    QAction* actUndecided = nullptr;
};
