#pragma once

#include <QString>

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
