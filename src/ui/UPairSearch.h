#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;
class TfrmPairing;

// The search windows open beside the pairing window where the screen has room, else over its lower part; a hit
// that would lie under a search window is scrolled clear of it.

// "DVBViewer Channel Search": finds DVBViewer channels by part of their name and pairs the hit with the
// pairing window's focused XMLTV channel.
class TfrmDVBVSearch : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDVBVSearch(QWidget* parent = nullptr);
    void SetPairingForm(TfrmPairing* form);
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void SearchDVBVFromStart();
    void SearchDVBV(bool increasing);
    QTreeWidgetItem* XMLTVNode() const;
    bool IgnoreSpaces() const;
    bool IgnoreCase() const;
    QPushButton* AddButton(const char* name, const QString& text, const QKeySequence& key);

    TfrmPairing* FPairing = nullptr;
    QLineEdit* edtSearch = nullptr;
    QCheckBox* cbIgnoreSpaces = nullptr;
    QCheckBox* cbIgnoreCase = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnPrev = nullptr;
    QPushButton* btnPair = nullptr;
    QPushButton* btnXMLTVPrev = nullptr;
    QPushButton* btnXMLTVNext = nullptr;
    QPushButton* btnPrevUnpaired = nullptr;
    QPushButton* btnNextUnpaired = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnHelp = nullptr;
    QLabel* lblFound = nullptr;
    QLabel* lblXMLTV = nullptr;
    QWidget* FExtra = nullptr; // room for the pair search's XMLTV field
};

// "XMLTV Channel Search": moves the pairing window's XMLTV focus to channels whose name contains the text.
class TfrmXMLTVSearch final : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmXMLTVSearch(QWidget* parent = nullptr);
    void SetPairingForm(TfrmPairing* form);
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TfrmPairing* FPairing = nullptr;
    QLineEdit* edtSearch = nullptr;
    QCheckBox* cbIgnoreSpaces = nullptr;
    QCheckBox* cbIgnoreCase = nullptr;
    QPushButton* btnNext = nullptr;
    QPushButton* btnPrev = nullptr;
    QLabel* lblXMLTV = nullptr;
};

// "Pairing Search": the DVBViewer search with an XMLTV search beside it.
class TfrmPairSearch final : public TfrmDVBVSearch
{
    Q_OBJECT

public:
    explicit TfrmPairSearch(QWidget* parent = nullptr);
    void UpdateXMLTVButtons();

private:
    void SearchXMLTV(bool increasing);

    QCheckBox* cbAutoPaste = nullptr;
    QLineEdit* edtXMLTVSearch = nullptr;
    QPushButton* btnPrevMatch = nullptr;
    QPushButton* btnNextMatch = nullptr;
};
