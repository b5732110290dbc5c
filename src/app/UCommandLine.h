#pragma once

#include "core/URunState.h"

#include <QStringList>

struct TCommandLine
{
    bool Legal = true;
    TRunMode Mode = TRunMode::rmSetUp;
    TEndAction EndAction = TEndAction::eaNone;
    int32_t WakeUpMinutes = 0;
    // Why the command line is illegal, for a person reading stderr.
    QString Reason;
};

// Parses the parameters (without the program name): -x<mode> [-e<end action>] [-t<minutes>].
// Switch letters are case-sensitive, words are not; only the first parameter of each letter counts.
TCommandLine ParseCommandLine(const QStringList& parameters);

// What a command line asks of the program before any run: its usage text, or its version.
enum class TCommandLineRequest { crRun, crHelp, crVersion };
// "--help" or "-h" anywhere asks for the usage, "--version" for the version; anything else is a run.
TCommandLineRequest CommandLineRequest(const QStringList& parameters);
// The usage: modes, end actions, minutes, environment, files and exit codes.
QString UsageText();
// "Tavo" and the version.
QString VersionText();
