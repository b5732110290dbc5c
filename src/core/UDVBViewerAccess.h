#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// DVBViewer's channel list: the number of channels it reports and one row of channel properties per
// channel, in DVBViewer's order (cells are texts or integers).
struct TDVBViewerChannelTable
{
    int Count = 0;
    QList<QVariantList> Rows;
};

// What the core and the run modes need from DVBViewer. The delivery library provides the real client;
// without one installed DVBViewer counts as not running. Every operation but IsRunning raises
// TavoException when DVBViewer cannot be reached.
class TDVBViewerAccess
{
public:
    virtual ~TDVBViewerAccess() = default;

    virtual bool IsRunning() = 0;
    // The program folder of the running instance, with a trailing delimiter.
    virtual QString ProgramFolder() = 0;
    // Blocks until the box closes; 0 when the button was not chosen.
    virtual int ShowQuestionBox(const QString& title, const QString& line1, const QString& line2, int timeoutSeconds,
                                const QString& button) = 0;
    virtual void SendCommand(int action) = 0;
    // Starts DVBViewer and waits until it runs; false with the reason when it does not.
    virtual bool Launch(const QString& fileName, const QString& parameters, QString* error) = 0;

    // The calls of the import and of the channel list. A connection made with Connect belongs to the calling
    // thread and receives DVBViewer's close event, which sets ErrorType 7; without one every call connects
    // for itself. The defaults raise: an access that does not offer a call cannot be used for it.
    virtual void Connect();
    virtual void Disconnect();
    virtual QString DataFolder();
    virtual TDVBViewerChannelTable ChannelList();
    virtual bool IsFavorite(const QString& favoriteKey);
    // Hands one whole upload document to DVBViewer's EPG import; raises when DVBViewer refuses it.
    virtual void ImportEPG(const QString& document);
    // Asks DVBViewer to delete the EPG imported before; true on success.
    virtual bool DeleteOldEPG();
    // Whether DVBViewer announced its close on the calling thread's connection, including an announcement
    // that came after the last call (which also sets ErrorType 7). False without a connection.
    virtual bool ClosedByDVBViewer() { return false; }
};

inline constexpr int DVBViewerCmdHibernate = 12323;
inline constexpr int DVBViewerCmdStandby = 12324;
inline constexpr int DVBViewerCmdClose = 12326;
inline constexpr int DVBViewerCmdMinimize = 16382;

void SetDVBViewerAccess(TDVBViewerAccess* access);
TDVBViewerAccess* DVBViewerAccess();
bool DVBViewerIsRunning();

// On-screen messages on DVBViewer's picture: each line is logged ("OSD Message: " / "OSD ErrorMessage: "),
// and when the time-out setting is not 0 and DVBViewer runs, the translated lines are shown.
void ShowOSDMessage(const QString& line1, const QString& line2 = QString());
void ShowOSDError(const QString& line1, const QString& line2 = QString());
