#pragma once

#include "pairing/UAutoPair.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

// "Do NOT Show" windows of the pairing window: one check box per bit of a hide filter.
class TfrmHideFilter final : public QDialog
{
    Q_OBJECT

public:
    // The DVBViewer tree's window (bits 0 to 9) or the XMLTV tree's (bits 6 to 9).
    TfrmHideFilter(QWidget* parent, bool dvbvTree, uint16_t filter);
    uint16_t Filter() const;
    QCheckBox* BitBox(int bit) const { return FBoxes[bit]; }

private:
    QCheckBox* FBoxes[10] = {};
};

// What the ask window shows and which of its buttons it offers.
struct TAskPairRequest
{
    QString Caption;
    QString XMLTVText;
    QString DVBVText;
    bool StopAndIgnore = false; // "&Stop!", "&Ignore" and "&Help" (an automatic run)
    bool Timings = false;       // "&Timings..." (the unpair question)
    bool DefaultNo = false;
};

// The ask window TfrmAskPair: "XMLTV:", "and", "DVBViewer:" with both full names.
class TfrmAskPair final : public QDialog
{
    Q_OBJECT

public:
    TfrmAskPair(QWidget* parent, const TAskPairRequest& request);
    TAskPairAnswer Answer() const { return FAnswer; }
    // Escape: "&Stop!" in an automatic run, "&No" elsewhere.
    void reject() override;

private:
    void Answered(TAskPairAnswer answer);
    TAskPairAnswer FAnswer = TAskPairAnswer::apNo;
    bool FStopOnEscape = false;
};

// Shows the ask window; tests replace it with a handler that answers at once. Null restores the window.
using TAskPairHandler = std::function<TAskPairAnswer(QWidget* parent, const TAskPairRequest& request)>;
void SetAskPairHandler(TAskPairHandler handler);
TAskPairAnswer AskPair(QWidget* parent, const TAskPairRequest& request);

// "Auto Pair Match/Search Criteria".
class TfrmAutoPair final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmAutoPair(QWidget* parent = nullptr);
    // The criteria of the boxes; valid after the window closed with OK.
    TAutoPairCriteria Criteria() const;

private:
    void btnGoClick();

    QCheckBox* FUse[MatchTypeCount] = {};
    QCheckBox* FAsk[MatchTypeCount] = {};
    QLineEdit* edtFirstChars = nullptr;
    QLineEdit* edtAnyChars = nullptr;
    QCheckBox* cbSearchEPGSharing = nullptr;
    QCheckBox* cbSearchTimeSharing = nullptr;
    QCheckBox* cbIgnoreSpaces = nullptr;
    QCheckBox* cbIgnoreCase = nullptr;
};

// "Force Time Interval and/or Adjust Time" for one pairing.
class TfrmTimeShare final : public QDialog
{
    Q_OBJECT

public:
    TfrmTimeShare(QWidget* parent, TChannelPair& pair, const QString& xmltvName, const QString& dvbvName);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Changed();
    void btnOKClick();

    TChannelPair& FPair;
    QLabel* lblXMLTV = nullptr;
    QLabel* lblDVBV = nullptr;
    QLineEdit* edtAdjustMinutes = nullptr;
    QCheckBox* cbUseTimeInterval = nullptr;
    QTimeEdit* tpFrom = nullptr;
    QTimeEdit* tpTo = nullptr;
    QPushButton* btnOK = nullptr;
};
