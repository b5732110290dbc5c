#pragma once

#include "pairing/UAutoPair.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmParingLog;
class TRejectedPairs;
struct TSuggestedPair;

// How DVBViewer channel nodes show the channel's tree position.
enum TPathMode { pmFullPath, pmSmallPath, pmNoPath };

// State icon indexes of the trees' nodes.
enum TPairingIcon : int {
    piRoot = 1,
    piCategory = 2,
    piTV = 3,
    piRadio = 4,
    piTVFavorite = 5,
    piTVEncrypted = 6,
    piTVEncryptedFavorite = 7,
    piRadioFavorite = 8,
    piRadioEncrypted = 9,
    piRadioEncryptedFavorite = 10,
    piXMLTV = 11,
    piXMLTVFocus = 12,
    piSearchHit = 13,
    piTimed = 14,
};
int DVBVChannelIcon(const TDVBVChannel& channel);

// The window in which the user pairs XMLTV channels (left tree) with DVBViewer channels (right tree). It
// works on the three global channel lists that the channel analysis filled.
class TfrmPairing final : public QDialog
{
    Q_OBJECT

public:
    // progressText is the channel analysis' log that "Pairings &Log..." shows in log.
    explicit TfrmPairing(QWidget* parent = nullptr, TfrmParingLog* log = nullptr, QString progressText = {});
    ~TfrmPairing() override;

    // True once "S&ave" wrote the pairings in this session.
    bool PairingsSaved() const { return FPairingsSaved; }

    // Operations of the search, auto-pair and orphan windows.
    void DoPair(QTreeWidgetItem* xTN, QTreeWidgetItem* dTN);
    bool IsDVBVPairedVisual(const QTreeWidgetItem* xTN, const QTreeWidgetItem* dTN) const;
    void ResetDVBVSearching();
    QTreeWidgetItem* FindDVBVPartialMatch(const QString& s, bool ignoreSpaces, bool ignoreCase, bool increasing);
    bool ThereIsANextDVBV(const QString& s, bool ignoreSpaces, bool ignoreCase) const;
    bool ThereIsAPrevDVBV(const QString& s, bool ignoreSpaces, bool ignoreCase) const;
    bool FindXMLTVPartialMatch(const QString& s, bool ignoreSpaces, bool ignoreCase, bool increasing, bool moveFocus);
    bool ThereIsANextXMLTV(const QString& s, bool ignoreSpaces, bool ignoreCase) const;
    bool ThereIsAPrevXMLTV(const QString& s, bool ignoreSpaces, bool ignoreCase) const;
    // Typing in an XMLTV search field: focus the first channel, then search forward from it (it included).
    void SearchXMLTVFromFirst(const QString& s, bool ignoreSpaces, bool ignoreCase);
    QTreeWidgetItem* FindNextXMLTVUnpairedNode(const QTreeWidgetItem* xTN) const;
    QTreeWidgetItem* FindPrevXMLTVUnpairedNode(const QTreeWidgetItem* xTN) const;
    void DoXMLTVNext();
    void DoXMLTVPrev();
    void DoXMLTVNextUnpaired();
    void DoXMLTVPrevUnpaired();
    static QString GetFullXMLTVChannelName(const TXMLTVChannel& channel);
    static QString GetFullDVBVChannelName(const TDVBVChannel& channel);
    void GetXMLTVOrphants(QStringList& list, TDeleteXMLTVOrphantsMode mode) const;
    void DeleteXMLTVOrphants(const QStringList& ids);

    QTreeWidgetItem* XMLTVFocusNode() const { return FXMLTVFocusNode; }
    void SetXMLTVFocusNode(QTreeWidgetItem* node);
    QTreeWidgetItem* DVBVFoundNode() const { return FDVBVFoundNode; }
    int DVBVFoundIndex() const { return FDVBVFoundIndex; }

    // What a left click on a node does (the trees' mouse handling ends here).
    void XMLTVNodeClicked(QTreeWidgetItem* node);
    void DVBVNodeClicked(QTreeWidgetItem* node);
    // Del in the XMLTV tree.
    void UnpairSelectedXMLTVNode();
    void SetHideFilters(uint16_t dvbvFilter, uint16_t xmltvFilter);

    QTreeWidget* XMLTVTree() const { return tvXMLTV; }
    QTreeWidget* DVBVTree() const { return tvDVBV; }
    static TXMLTVChannel* XMLTVOf(const QTreeWidgetItem* node);
    static TDVBVChannel* DVBVOf(const QTreeWidgetItem* node);
    static int IconOf(const QTreeWidgetItem* node);
    bool IsDVBVChannelNode(const QTreeWidgetItem* node) const;
    bool IsDVBVPairingNode(const QTreeWidgetItem* node) const;
    // The DVBViewer channel nodes in tree order.
    QList<QTreeWidgetItem*> DVBVChannelNodes() const;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    QAction* AddAction(QMenu* menu, const char* name, const QString& text, bool checkable = false,
                       bool checked = false);
    void BuildAll();
    void BuildDVBVTree();
    void BuildXMLTVTree();
    void AddPairingNodes();
    void AddDVBVPairingNodes();
    void SortDVBVTree();
    void ReTextXMLTVNodes();
    void ReTextDVBVNodes();
    QString DVBVText(const TDVBVChannel& channel, TPathMode mode) const;
    QString XMLTVText(const TXMLTVChannel& channel) const;
    QTreeWidgetItem* NewDVBVNode(QTreeWidgetItem* parent, TDVBVChannel* channel, TPathMode mode) const;
    QTreeWidgetItem* NewXMLTVNode(QTreeWidgetItem* parent, TXMLTVChannel* channel, int icon) const;
    QTreeWidgetItem* XMLTVNodeOf(const QString& id) const;
    QTreeWidgetItem* DVBVNodeOf(const TDVBVChannel* channel) const;
    void SetIcon(QTreeWidgetItem* node, int icon) const;
    bool PassesDVBVFilter(const TDVBVChannel& channel) const;
    bool PassesXMLTVFilter(const TXMLTVChannel& channel) const;
    QList<QTreeWidgetItem*> AllDVBVNodes() const;
    QList<QString> DVBVSearchNames(const TNameOptions& options) const;
    int FindXMLTVMatch(const QString& s, const TNameOptions& options, bool increasing) const;
    // The pairing, and its nodes in both trees where the channels' nodes are shown.
    void PairChannels(TXMLTVChannel& xmltv, TDVBVChannel& dvbv, QTreeWidgetItem* xTN, QTreeWidgetItem* dTN);
    void PairAccepted(const QList<TSuggestedPair>& pairs);
    void KeepRejected(TRejectedPairs& rejected, const QList<TSuggestedPair>& pairs);
    void UnpairDVBVNode(QTreeWidgetItem* pairingNode);
    void EditTimings(QTreeWidgetItem* pairingNode);
    void SetModified() const;
    void UpdateOrphantIndicators();

    void btnSaveClick();
    void btnUnpairAllClick();
    void btnPairingsLogClick();
    void btnAutoPairClick();
    void btnPairSearchClick();
    void btnSuggestPairsClick();
    void DVBVSearchClick();
    void XMLTVSearchClick();
    void ShowOrphants(TDeleteXMLTVOrphantsMode mode);
    void EditHideFilter(bool dvbvTree);

    void ReturnLog();

    TfrmParingLog* FLog = nullptr;
    QPointer<QWidget> FLogOwner;
    QString FProgressText;
    bool FPairingsSaved = false;
    bool FShownOnce = false;
    uint16_t FDVBVHideFilter = 0;
    uint16_t FXMLTVHideFilter = 0;
    QTreeWidgetItem* FDVBVFoundNode = nullptr;
    QTreeWidgetItem* FXMLTVFocusNode = nullptr;
    int FDVBVFoundIndex = -1;
    TPathMode FDVBVPathMode = pmNoPath;
    TPathMode FXMLTVPathMode = pmSmallPath;

    QLabel* lblOrphantsChannel = nullptr;
    QLabel* lblOrphantsProgramme = nullptr;
    QLabel* lblOrphantsBoth = nullptr;
    QLabel* pnlXMLTVTop = nullptr;
    QSplitter* FSplitter = nullptr;
    QWidget* pnlXMLTV = nullptr;
    QTreeWidget* tvXMLTV = nullptr;
    QTreeWidget* tvDVBV = nullptr;
    QPushButton* btnSave = nullptr;
    QMenu* pmXMLTV = nullptr;
    QMenu* pmDVBV = nullptr;
    QAction* miXShowID = nullptr;
    QAction* miXAlphaSorted = nullptr;
    QAction* miDShowEPGID = nullptr;
    QAction* miDAlphaSorted = nullptr;
    QAction* miDShowChannelNo = nullptr;
    QAction* miDListView = nullptr;
};

// Opens the pairing window modally over parent (the main window); true when it saved the pairings.
bool ShowPairingWindow(QWidget* parent);
