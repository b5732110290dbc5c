#pragma once

#include "jobs/UVThread.h"

class QProcess;
struct TDownloadValidators;

// Runs one grabber program and waits for it to end; a stop request ends the program, and so does a run past the
// time limit (six hours), which fails the grab.
// A program path without a folder is taken relative to the data folder, and so is the working folder, which is
// the data folder itself when the job names none; the parameters are split into arguments without a shell.
// What the grabber writes (output and errors) is shown line by line as it comes, indented, unless the grabber
// is hidden; its last line is also the status.
class TGrabThread : public TVisualThread
{
    Q_OBJECT

public:
    TGrabThread(QString executeFile, QString paramString, QString workingDirectory, TProgressObserver* observer);

    QString ExecuteFile;
    QString ParamString;
    QString WorkingDirectory;
    // The grabber's output is dropped instead of shown.
    bool HideGrabber = false;
    // How a grabber that ended on its own ended when that was not well ("ended with exit code 3"); empty
    // otherwise. Read it after the end.
    QString ExitNote;

    // The folder the grabber runs in.
    QString WorkingFolder() const;

protected:
    void run() override;
    // Whether the grabber's output lines are shown.
    virtual bool ShowsGrabberOutput() const { return !HideGrabber; }

private:
    // Why the program cannot be started, found before trying; empty when nothing is known against it.
    QString LaunchProblem(const QString& path) const;
    void LaunchFailed(const QString& path, const QString& reason);
    void RunGrabber(const QString& path);
    void Ended(const QProcess& process, const QString& path);
    void Failed(const QString& path);
};

// Downloads one URL ("http://" or "https://") into the job's XMLTV file. The body goes into a temporary
// file beside the target, which replaces the target only when the download completed; a failed or stopped
// download leaves the previous file as it was. A complete download remembers the server's validators (ETag,
// Last-Modified); the next download of the same URL sends them while the file is unchanged, and a "304 Not
// Modified" keeps the file and counts as a successful download.
class TDownloadFileThread : public TVisualThread
{
    Q_OBJECT

public:
    TDownloadFileThread(QString xmltvFile, QString url, bool encryptedUrl, TProgressObserver* observer);

    QString URL;
    QString XMLTVFile;
    // The job keeps its URL encrypted: no line shows it.
    bool EncryptedURL = false;
    // Certificates to trust instead of the system's (empty: the system's).
    QString CAFile;
    // The server answered that the guide kept is still the current one. Read it after the end.
    bool NotModified = false;

    // The URL as lines show it.
    QString ShownURL() const;

protected:
    void run() override;

private:
    void Download(const QString& target);
    void RememberValidators(const TDownloadValidators& validators, const QString& target);
};

// The silent variants write their lines to the log and show no count. A silent run has no window to hide
// a grabber from: its output always goes to the log.
class TSilentGrabThread final : public TGrabThread
{
    Q_OBJECT

public:
    TSilentGrabThread(QString executeFile, QString paramString, QString workingDirectory);
    void ShowLine(const QString& text) override;
    void ShowCount(uint64_t) override {}
    void ShowProgress(const TProgress&) override {}
    void ShowStatus(const QString&) override {}

protected:
    bool ShowsGrabberOutput() const override { return true; }
};

class TSilentDownloadFileThread final : public TDownloadFileThread
{
    Q_OBJECT

public:
    TSilentDownloadFileThread(QString xmltvFile, QString url, bool encryptedUrl);
    void ShowLine(const QString& text) override;
    void ShowCount(uint64_t) override {}
    void ShowProgress(const TProgress&) override {}
    void ShowStatus(const QString&) override {}
};

// A grabber that writes its guide to its output instead of a file would bury the dialog and fill the log: past
// this many lines only the last GrabberTailLines are shown, at the end, after the count of those left out.
inline constexpr int MaxGrabberLines = 1000;
inline constexpr int GrabberTailLines = 20;
// The indentation that sets the grabber's lines apart from the program's own.
inline constexpr const char* GrabberLineIndent = "   ";

inline constexpr const char* EncryptedURLText = "<Encrypted URL>";
inline constexpr const char* DownloadUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:109.0) Gecko/20100101 Firefox/119.0";
