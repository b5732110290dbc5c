#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// Identifies a DVBViewer channel's EPG: eight bytes, little-endian, seen as a whole or in parts.
// ID = SID + TID * 2^16 + NID * 2^32 + TunerType * 2^48 + Source * 2^56.
struct TEPGChannelID
{
    int64_t ID = 0;

    uint32_t Lo() const { return static_cast<uint32_t>(Bits()); }
    uint32_t Hi() const { return static_cast<uint32_t>(Bits() >> 32); }
    uint16_t SID() const { return static_cast<uint16_t>(Bits()); }
    uint16_t TID() const { return static_cast<uint16_t>(Bits() >> 16); }
    uint16_t NID() const { return static_cast<uint16_t>(Bits() >> 32); }
    // DVBViewer's tuner type plus 1.
    uint8_t TunerType() const { return static_cast<uint8_t>(Bits() >> 48); }
    // 0 for every channel read from DVBViewer.
    uint8_t Source() const { return static_cast<uint8_t>(Bits() >> 56); }

    void SetLo(uint32_t value) { SetPart(0, 32, value); }
    void SetHi(uint32_t value) { SetPart(32, 32, value); }
    void SetSID(uint16_t value) { SetPart(0, 16, value); }
    void SetTID(uint16_t value) { SetPart(16, 16, value); }
    void SetNID(uint16_t value) { SetPart(32, 16, value); }
    void SetTunerType(uint8_t value) { SetPart(48, 8, value); }
    void SetSource(uint8_t value) { SetPart(56, 8, value); }

    // The stored form: ID as a signed decimal number (Pairings.xml, the upload document).
    QString StoredText() const { return QString::number(ID); }

    bool operator==(const TEPGChannelID&) const = default;

private:
    uint64_t Bits() const { return static_cast<uint64_t>(ID); }
    void SetPart(int shift, int width, uint64_t value)
    {
        const uint64_t mask = (width == 64 ? ~uint64_t(0) : ((uint64_t(1) << width) - 1)) << shift;
        ID = static_cast<int64_t>((Bits() & ~mask) | ((value << shift) & mask));
    }
};

// The display form: " [NID-TID-SID-TunerType minus 1]".
QString EPGChannelIDText(const TEPGChannelID& id);

// One pairing of an XMLTV channel with a DVBViewer channel.
struct TChannelPair
{
    TEPGChannelID rEPGChannelID;
    // The daily window in minutes after midnight; tsFrom -1 means the pairing has none.
    int32_t tsFrom = -1;
    int32_t tsTo = -1;
    // Minutes added to the programmes' start and stop times; may be negative.
    int32_t tsAdjust = 0;
    QString ID;
    // For display and logs only.
    QString DVBViewerName;
    QString XMLTVName;
};

// Bits of TXMLTVChannel::UpdateMode.
inline constexpr uint8_t umChannelElement = 0x01;
inline constexpr uint8_t umProgrammeElement = 0x02;

// One XMLTV channel, found in the XMLTV files or known only from a pairing.
struct TXMLTVChannel
{
    QString ID;
    QString DisplayName;
    // umChannelElement, umProgrammeElement; 0 when known only from Pairings.xml.
    uint8_t UpdateMode = 0;
    // The display-names after the first, for the pair suggestions; empty when known only from Pairings.xml.
    QStringList OtherNames;

    // DisplayName followed by "[ID]" when displayID is set or the name is empty.
    QString GetDisplayName(bool displayID) const;
};

// Bits of a channel's flags in DVBViewer's channel list; the media server reports the same flags. A TV channel
// has video and audio (24), a radio channel audio alone (16); a channel with neither carries only data.
inline constexpr int64_t cfEncrypted = 0x01;
inline constexpr int64_t cfVideo = 0x08;
inline constexpr int64_t cfAudio = 0x10;

// One TV or radio channel of DVBViewer's channel list.
struct TDVBVChannel
{
    TEPGChannelID rEPGChannelID;
    // Position in DVBViewer's whole channel list, from 0.
    int32_t ChannelNo = 0;
    bool IsEncrypted = false;
    bool IsFavorite = false;
    bool IsRadio = false;
    QString Root;
    QString Name;
    QString Category;

    // Root\Category\Name.
    QString GetFullName() const;
};

// An ordered list that owns its items; pointers to items stay valid until the item is removed.
template <typename T> class TOwningList final
{
public:
    TOwningList() = default;
    TOwningList(const TOwningList&) = delete;
    TOwningList& operator=(const TOwningList&) = delete;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    T* At(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    T* Add(std::unique_ptr<T> item)
    {
        FItems.push_back(std::move(item));
        return FItems.back().get();
    }
    void Delete(int32_t index) { FItems.erase(FItems.begin() + index); }
    int32_t IndexOf(const T* item) const
    {
        for (size_t i = 0; i < FItems.size(); ++i) {
            if (FItems[i].get() == item)
                return static_cast<int32_t>(i);
        }
        return -1;
    }
    // Frees the items from the last to the first.
    void Clear()
    {
        while (!FItems.empty())
            FItems.pop_back();
    }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

using TChannelPairList = TOwningList<TChannelPair>;
using TXMLTVChannelList = TOwningList<TXMLTVChannel>;
using TDVBVChannelList = TOwningList<TDVBVChannel>;

// The three global lists. They have no lock: one thread at a time fills and reads them.
TChannelPairList& ChannelPairs();
TXMLTVChannelList& XMLTVChannels();
TDVBVChannelList& DVBVChannels();

// Results of the last ValidatePairings, for the pairing window.
extern bool PairNamesCompleted;
extern int32_t RemovedPairCount;

void ClearChannelPairs();
void ClearXMLTVChannels();
void ClearDVBVChannels();

// XMLTV ids compare exactly (case-sensitive), EPG channel ids on all eight bytes.
TXMLTVChannel* FindXMLTVChannel(const QString& id);
TXMLTVChannel* FindXMLTVChannel(const QString& id, int32_t& index);
TDVBVChannel* FindDVBVChannel(const TEPGChannelID& id);
TChannelPair* FindPair(const TEPGChannelID& id, const QString& xmltvID);
int32_t IndexOfPair(const TEPGChannelID& id, const QString& xmltvID);
TChannelPair* FindPairOfXMLTVChannel(const QString& xmltvID);
TChannelPair* FindPairOfXMLTVChannel(const QString& xmltvID, int32_t& index);
// The first pairing of the id at or after index; on success index is set just past it.
TChannelPair* FindNextPairOfXMLTVChannel(const QString& xmltvID, int32_t& index);

// Appends a pairing without window or shift. False (after telling the user) when it cannot be allocated.
bool AddPair(const TDVBVChannel& dvbvChannel, const TXMLTVChannel& xmltvChannel);
void DeletePair(const TDVBVChannel& dvbvChannel, const TXMLTVChannel& xmltvChannel);
bool IsDVBVPaired(const TDVBVChannel& dvbvChannel);
bool IsDVBVTimeShared(const TDVBVChannel& dvbvChannel);
bool IsXMLTVPaired(const TXMLTVChannel& xmltvChannel);
bool IsXMLTVEPGShared(const TXMLTVChannel& xmltvChannel);
// Empties list, then appends in pairing order the DVBViewer channel of every pairing of the XMLTV channel
// that exists in DVBVChannels. The list does not own the channels.
void GetPairedDVBVChannels(const TXMLTVChannel& xmltvChannel, QList<TDVBVChannel*>& list);

// True when a programme (its start already shifted by tsAdjust) must not be delivered on this pairing: it starts
// outside the pairing's daily window [tsFrom, tsTo). A programme belongs to the window in which it starts however
// long it runs, so that of pairings whose windows share one channel's day exactly one gets each programme and none
// falls between them. A window that starts where it ends is the whole day.
bool IsOutsideTimeWindow(const TChannelPair& pair, const QDateTime& start);
// The same test on the minute of the day of the start.
bool IsOutsideTimeWindow(int32_t tsFrom, int32_t tsTo, int32_t startMinute);
