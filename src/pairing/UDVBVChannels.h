#pragma once

#include "pairing/UWorkerSteps.h"

#include <QString>

#include <cstdint>

class TDVBViewerAccess;

// The favourite key DVBViewer's favourites manager knows a channel by: TunerType * 2^29 + column20 * 2^16
// + SID in decimal (never negative, may pass the 32-bit range), "|" and the channel name.
QString FavoriteKey(uint8_t tunerType, uint32_t column20, uint16_t sid, const QString& name);

// Appends DVBViewer's TV and radio channels to DVBVChannels (which the caller has emptied), one per EPG
// channel id. Any failure sets ErrorType 1 when it is still 0 and goes on to the caller; channels appended
// before it stay in the list.
void ReadDVBVChannels(TDVBViewerAccess& access, const TWorkerSteps& steps);
