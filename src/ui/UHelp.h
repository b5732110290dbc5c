#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class QPushButton;
class QTextBrowser;
class QUrl;

// The help topics by number; each is the page <topic>.html in the help folder (Language/English).
enum THelpTopic : int {
    htMain = 0,
    htPairing = 1,
    htEditJob = 2,
    htOptions = 3,
    htReadMe = 4,
    htAutomateHowTo = 5,
    htAutoPair = 6,
    htTimings = 7,
    htAutoAskPair = 8,
    htPairSearch = 9,
    htFormat = 10,
    htAutomateTecnical = 11,
};
inline constexpr int HelpTopicCount = 12;

QString HelpTopicName(int HID);
QString HelpFileName(const QString& HName);

// One help page: read-only text, "&OK" closes, "&Copy" copies it all; Escape closes. Links lead to other topics,
// whose name the caption then shows; "&Back" and Alt+Left go back.
class TfrmHelp final : public QDialog
{
    Q_OBJECT

public:
    TfrmHelp(const QString& HName, int HID, QWidget* parent = nullptr);
    ~TfrmHelp() override;

    int TopicId() const { return FHID; }
    QString Text() const;
    // The window's own topic again, after links led elsewhere.
    void ShowOwnTopic();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LoadTopic();
    void SourceChanged(const QUrl& source);

    QString FHName;
    int FHID;
    bool FLoaded = false;
    QTextBrowser* reHelp = nullptr;
    QPushButton* btnBack = nullptr;
};

// Keeps one help window per topic: asking again for an open topic brings its window to the front.
// A modal window blocks input to every window but its own children: a help window asked for while one is open
// becomes its child, so that it can be read and scrolled, and is a window of its own again when that one closes.
class THelpWindowsManager final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~THelpWindowsManager() override;

    void ShowHelp(const QString& HName, int HID);
    void ShowHelp(int HID) { ShowHelp(HelpTopicName(HID), HID); }

    void Add(int HID, TfrmHelp* window);
    void Remove(int HID);
    bool IsLaunched(int HID) const;
    void SetWindowFocus(int HID);
    TfrmHelp* Window(int HID) const;
    // Closes every open help window, each keeping its position in the visuals file.
    void CloseAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AttachToModalWindow(TfrmHelp* window);
    void HandBack(const QWidget* modal);

    std::array<QPointer<TfrmHelp>, HelpTopicCount> FWindows;
};

THelpWindowsManager* HelpManager();
void SetHelpManager(THelpWindowsManager* manager);
// Opens a topic through the program's manager (nothing when there is none, as in silent runs).
void ShowHelpTopic(int HID);
