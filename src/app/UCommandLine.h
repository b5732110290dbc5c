#pragma once

#include "core/URunState.h"

#include <QStringList>

struct TCommandLine
{
    bool Legal = true;
    TRunMode Mode = TRunMode::rmSetUp;
    TEndAction EndAction = TEndAction::eaNone;
    int32_t WakeUpMinutes = 0;
};

// Parses the parameters (without the program name): -x<mode> [-e<end action>] [-t<minutes>].
// Switch letters are case-sensitive, words are not; only the first parameter of each letter counts.
TCommandLine ParseCommandLine(const QStringList& parameters);
