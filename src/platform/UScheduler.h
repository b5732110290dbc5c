#pragma once

#include <QString>
#include <QStringList>

// What the program needs from the system's service manager to run its own timers.

// The current user's configuration folder ($XDG_CONFIG_HOME, else ~/.config) with a trailing "/"; empty where
// there is no systemd user manager to share it with.
QString UserConfigFolder();
// The folder of the current user's own service units; empty where there is no such manager.
QString UserUnitFolder();

// The current user's login name.
QString CurrentUserName();

struct TServiceCommandResult
{
    bool Ran = false; // the program started and ended within the time limit
    int ExitCode = -1;
    QString Output;
    QString Error; // why it did not run, or what it wrote to its error channel
    bool Succeeded() const { return Ran && ExitCode == 0; }
};

// Runs the service manager's control program with arguments ("--user", "daemon-reload"), ending it after
// timeoutMs so that a manager that does not answer never holds the window.
TServiceCommandResult RunServiceControl(const QStringList& arguments, int timeoutMs);
