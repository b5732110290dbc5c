/*
 * Holds the three shared channel lists, pairings, XMLTV channels and DVBViewer channels, and
 * searches them linearly by XMLTV id or EPG channel id. A pairing links a DVBViewer channel's EPG
 * id to an XMLTV id and records both names when it is made. The counting helpers stop once they
 * reach the number asked for, which answers "paired" and "shared" without walking the whole list.
 * IsOutsideTimeWindow tests a programme's start minute against a pairing's from and to minutes of
 * the day.
 */
#include "pairing/UChannels.h"

#include "core/ULog.h"
#include "core/UMessages.h"
#include "core/URunState.h"

#include <new>

bool PairNamesCompleted = false;
int32_t RemovedPairCount = 0;

QString EPGChannelIDText(const TEPGChannelID& id)
{
    // The tuner type is shown one lower than its stored value.
    return QStringLiteral(" [%1-%2-%3-%4]").arg(id.NID()).arg(id.TID()).arg(id.SID()).arg(int(id.TunerType()) - 1);
}

QString TXMLTVChannel::GetDisplayName(bool displayID) const
{
    // Without a display name the id is still shown, for example "[x1]", so the entry is never
    // blank.
    if (displayID || DisplayName.isEmpty())
        return DisplayName + QLatin1Char('[') + ID + QLatin1Char(']');
    return DisplayName;
}

QString TDVBVChannel::GetFullName() const
{
    return Root + QLatin1Char('\\') + Category + QLatin1Char('\\') + Name;
}

TChannelPairList& ChannelPairs()
{
    // Each list is created on the first call and shared by every caller afterwards.
    static TChannelPairList list;
    return list;
}

TXMLTVChannelList& XMLTVChannels()
{
    static TXMLTVChannelList list;
    return list;
}

TDVBVChannelList& DVBVChannels()
{
    static TDVBVChannelList list;
    return list;
}

void ClearChannelPairs()
{
    ChannelPairs().Clear();
}

void ClearXMLTVChannels()
{
    XMLTVChannels().Clear();
}

void ClearDVBVChannels()
{
    DVBVChannels().Clear();
}

TXMLTVChannel* FindXMLTVChannel(const QString& id)
{
    int32_t index = -1;
    return FindXMLTVChannel(id, index);
}

TXMLTVChannel* FindXMLTVChannel(const QString& id, int32_t& index)
{
    const TXMLTVChannelList& list = XMLTVChannels();
    // On return, index holds the position found, or -1 when there is none.
    for (index = 0; index < list.Count(); ++index) {
        if (list.At(index)->ID == id)
            return list.At(index);
    }
    index = -1;
    return nullptr;
}

TDVBVChannel* FindDVBVChannel(const TEPGChannelID& id)
{
    const TDVBVChannelList& list = DVBVChannels();
    for (int32_t i = 0; i < list.Count(); ++i) {
        if (list.At(i)->rEPGChannelID == id)
            return list.At(i);
    }
    return nullptr;
}

int32_t IndexOfPair(const TEPGChannelID& id, const QString& xmltvID)
{
    const TChannelPairList& list = ChannelPairs();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TChannelPair* pair = list.At(i);
        if (pair->rEPGChannelID == id && pair->ID == xmltvID)
            return i;
    }
    return -1;
}

TChannelPair* FindPair(const TEPGChannelID& id, const QString& xmltvID)
{
    const int32_t index = IndexOfPair(id, xmltvID);
    return index < 0 ? nullptr : ChannelPairs().At(index);
}

TChannelPair* FindPairOfXMLTVChannel(const QString& xmltvID)
{
    int32_t index = -1;
    return FindPairOfXMLTVChannel(xmltvID, index);
}

TChannelPair* FindPairOfXMLTVChannel(const QString& xmltvID, int32_t& index)
{
    index = 0;
    if (TChannelPair* pair = FindNextPairOfXMLTVChannel(xmltvID, index)) {
        // The next-search leaves index one past the match, so it is stepped back. Example: a match
        // at 4 leaves 5, which becomes 4.
        --index;
        return pair;
    }
    index = -1;
    return nullptr;
}

TChannelPair* FindNextPairOfXMLTVChannel(const QString& xmltvID, int32_t& index)
{
    const TChannelPairList& list = ChannelPairs();
    // A negative index starts at 0. A hit sets index past the match, so repeated calls walk every
    // pair of the id; a miss leaves index unchanged.
    for (int32_t i = qMax(index, 0); i < list.Count(); ++i) {
        if (list.At(i)->ID == xmltvID) {
            index = i + 1;
            return list.At(i);
        }
    }
    return nullptr;
}

bool AddPair(const TDVBVChannel& dvbvChannel, const TXMLTVChannel& xmltvChannel)
{
    try {
        // AddPair does not look for an existing pair of the same two ids. The DVBViewer name is
        // stored as the full path Root\Category\Name.
        auto pair = std::make_unique<TChannelPair>();
        pair->ID = xmltvChannel.ID;
        pair->rEPGChannelID = dvbvChannel.rEPGChannelID;
        pair->DVBViewerName = dvbvChannel.GetFullName();
        pair->XMLTVName = xmltvChannel.DisplayName;
        ChannelPairs().Add(std::move(pair));
        return true;
    } catch (const std::bad_alloc&) {
        const QString text = QStringLiteral("Out of memory");
        // On running out of memory, a silent run only logs the message; otherwise the user is
        // told. In both cases the caller gets false.
        if (Silent)
            LogMessage(text);
        else
            NotifyUser(true, QStringLiteral("Tavo"), text);
        return false;
    }
}

void DeletePair(const TDVBVChannel& dvbvChannel, const TXMLTVChannel& xmltvChannel)
{
    const int32_t index = IndexOfPair(dvbvChannel.rEPGChannelID, xmltvChannel.ID);
    // Only the first pair of the two ids is removed.
    if (index >= 0)
        ChannelPairs().Delete(index);
}

namespace {

int32_t CountPairsOfDVBV(const TEPGChannelID& id, int32_t enough)
{
    int32_t count = 0;
    const TChannelPairList& list = ChannelPairs();
    // The count stops at enough. IsDVBVTimeShared asks for 2, so it returns after the second
    // match.
    for (int32_t i = 0; i < list.Count() && count < enough; ++i) {
        if (list.At(i)->rEPGChannelID == id)
            ++count;
    }
    return count;
}

int32_t CountPairsOfXMLTV(const QString& id, int32_t enough)
{
    int32_t count = 0;
    const TChannelPairList& list = ChannelPairs();
    for (int32_t i = 0; i < list.Count() && count < enough; ++i) {
        if (list.At(i)->ID == id)
            ++count;
    }
    return count;
}

int32_t MinuteOfDay(const QDateTime& time)
{
    const QTime t = time.time();
    // Seconds and the date are dropped: 14:35 gives 875.
    return t.hour() * 60 + t.minute();
}

} // namespace

bool IsDVBVPaired(const TDVBVChannel& dvbvChannel)
{
    return CountPairsOfDVBV(dvbvChannel.rEPGChannelID, 1) >= 1;
}

bool IsDVBVTimeShared(const TDVBVChannel& dvbvChannel)
{
    return CountPairsOfDVBV(dvbvChannel.rEPGChannelID, 2) >= 2;
}

bool IsXMLTVPaired(const TXMLTVChannel& xmltvChannel)
{
    return CountPairsOfXMLTV(xmltvChannel.ID, 1) >= 1;
}

bool IsXMLTVEPGShared(const TXMLTVChannel& xmltvChannel)
{
    return CountPairsOfXMLTV(xmltvChannel.ID, 2) >= 2;
}

void GetPairedDVBVChannels(const TXMLTVChannel& xmltvChannel, QList<TDVBVChannel*>& list)
{
    list.clear();
    int32_t index = 0;
    while (const TChannelPair* pair = FindNextPairOfXMLTVChannel(xmltvChannel.ID, index)) {
        // Pairs whose EPG id is no longer among the DVBViewer channels are skipped.
        if (TDVBVChannel* channel = FindDVBVChannel(pair->rEPGChannelID))
            list.append(channel);
    }
}

bool IsOutsideTimeWindow(int32_t tsFrom, int32_t tsTo, int32_t startMinute)
{
    // No window, and so never outside, when tsFrom is negative or the two ends are equal.
    if (tsFrom < 0 || tsFrom == tsTo)
        return false;
    // The end is exclusive. With 360 to 1200, start 300 and start 1200 are outside. Across
    // midnight, with 1320 to 360, start 1400 is inside and 600 is outside.
    if (tsTo > tsFrom)
        return startMinute < tsFrom || startMinute >= tsTo;
    // A window across midnight.
    return startMinute < tsFrom && startMinute >= tsTo;
}

bool IsOutsideTimeWindow(const TChannelPair& pair, const QDateTime& start)
{
    return IsOutsideTimeWindow(pair.tsFrom, pair.tsTo, MinuteOfDay(start));
}
