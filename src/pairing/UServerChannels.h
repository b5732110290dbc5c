#pragma once

#include "pairing/UChannels.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The media server's channel list, as "api/getchannelsxml.html" answers it:
//   <channels><root name="..."><group name="..."><channel nr="0" name="..." flags="24" EPGID="..." ID="..."/>
// Asked with fav=1, the list begins with a favourites root whose entries repeat channels of the other roots with
// a negative nr. A channel's EPGID is the EPG channel id DVBViewer knows it by; the server writes it as a signed
// or an unsigned 64-bit number.

// What reading a channel list found besides its channels.
struct TServerChannelsReport
{
    // Why the reply is no channel list at all; empty when it is one.
    QString Error;
    // One line for each entry left out for a fault of its own, and for each favourite that names no channel.
    QStringList Warnings;
    // The usable channel entries outside the favourites root, the records made of them, and the entries that
    // made none because their EPG channel id was taken already or they carry neither video nor audio.
    int32_t Entries = 0;
    int32_t Records = 0;
    int32_t Duplicates = 0;
    // The usable entries of the favourites root.
    int32_t Favourites = 0;
    // Entries, in any root, left out for a fault of their own.
    int32_t LeftOut = 0;
};

// Appends the TV and radio channels of the reply to channels, one record per EPG channel id as ReadDVBVChannels
// makes them: the first entry of an id wins, ids already in the list count as taken, ChannelNo is the entry's
// position among all entries outside the favourites from 0. Favourite entries make no record of their own: they
// set IsFavorite on the record with their EPG channel id. An entry without a usable EPGID, flags or nr is left out
// with a warning; elements other than roots, groups and channels are passed over with all they hold. False, with
// only report.Error set and channels unchanged, when the reply is not a well-formed channel list.
bool ReadServerChannels(const QString& reply, TDVBVChannelList& channels, TServerChannelsReport& report);
