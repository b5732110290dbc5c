#pragma once

#include "pairing/UWorkerSteps.h"

#include <QByteArray>
#include <QString>

// The pairing file in the data folder, and its backup.
QString PairingsFileName();
QString PairingsBackupFileName();

// The document SavePairings writes for the current ChannelPairs.
QByteArray PairingsDocument();

// Keeps the previous file as Pairings.bak and writes Pairings.xml atomically. On failure the user is told
// (a message box, or the log when running silently) and false is returned; Pairings.xml is then unchanged.
bool SavePairings(const QString& fileName = PairingsFileName());

// Appends the pairings of the file to ChannelPairs (which the caller has emptied). False when the file does
// not exist. A malformed file raises the reader's error, an entry without name EConvertError; an entry
// whose text is not a number sets ErrorType 10 and raises TavoException.
bool LoadPairings(const TWorkerSteps& steps, const QString& fileName = PairingsFileName());

// Completes the pairings' names and removes the pairings whose DVBViewer channel is not in DVBVChannels (or, with
// removeInvalid false, only says so). Sets PairNamesCompleted and RemovedPairCount.
void ValidatePairings(const TWorkerSteps& steps, bool removeInvalid = true);
