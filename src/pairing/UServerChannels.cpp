/*
 * Parses the media server's XML channel list into DVBViewer channel records in two phases.
 * ReadServerChannels builds a TChannelListReader, whose Read walks channels, root, group and
 * channel elements with one QXmlStreamReader and turns each channel element into a TChannelEntry.
 * Ordinary entries become pending records in FRecords; favourite entries wait in FFavourites. Only
 * after Read accepts the whole reply does Deliver mark the favourites and move the records into
 * the caller's list, so a failed read leaves that list untouched. FByID is seeded from the records
 * already present and serves both the duplicate check and the favourite lookup.
 */
#include "pairing/UServerChannels.h"

#include <QHash>
#include <QList>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace {

// A 64-bit number as the server writes it, signed or unsigned; an unsigned one keeps its bits.
bool ParseInt64(QStringView text, int64_t& value)
{
    bool ok = false;
    // Signed is tried first; a value above INT64_MAX, such as 18446744073709551615, fails there
    // and is read as unsigned, so the cast keeps its bits and gives -1.
    value = text.trimmed().toLongLong(&ok);
    if (!ok)
        value = static_cast<int64_t>(text.trimmed().toULongLong(&ok));
    return ok;
}

// A favourite entry, kept until the whole list is read: the favourites root comes before the channels it names.
struct TFavourite
{
    int64_t EPGID = 0;
    QString Name;
    // The line of the entry's start tag, for the warning when the favourite names no record.
    qint64 Line = 0;
};

// The attributes of one <channel> element that say what it is.
struct TChannelEntry
{
    QString Name;
    qint64 Line = 0;
    int64_t EPGID = 0;
    int64_t Flags = 0;
    bool IsFavorite = false;
};

class TChannelListReader
{
public:
    TChannelListReader(const QString& reply, TDVBVChannelList& channels, TServerChannelsReport& report)
        : FXml(reply), FChannels(channels), FReport(report)
    {
        // Seeding with the records already present makes their EPG ids count as taken, so an entry
        // that repeats one makes no second record.
        for (int32_t i = 0; i < channels.Count(); ++i)
            FByID.insert(channels.At(i)->rEPGChannelID.ID, channels.At(i));
    }

    bool Read();
    // Appends the records and marks the favourites; only after a Read that succeeded.
    void Deliver();

private:
    bool ReachDocumentElement();
    void ReadRoot();
    void ReadGroup(const QString& root);
    void ReadChannel(const QString& root, const QString& group);
    bool ReadEntry(TChannelEntry& entry, QString& fault);
    void AddRecord(const TChannelEntry& entry, const QString& root, const QString& group);
    bool Fail(const QString& reason);
    QString Malformed() const;

    QXmlStreamReader FXml;
    TDVBVChannelList& FChannels;
    TServerChannelsReport& FReport;
    QHash<int64_t, TDVBVChannel*> FByID;
    // Records made but not yet delivered; owned here until Deliver moves them into FChannels, so a
    // failed read frees them along with the reader.
    std::vector<std::unique_ptr<TDVBVChannel>> FRecords;
    QList<TFavourite> FFavourites;
    // Counts every non-favourite channel entry seen, usable or not; a record's ChannelNo is this
    // count minus one.
    int32_t FPosition = 0;
};

bool TChannelListReader::Fail(const QString& reason)
{
    FReport.Error = reason;
    return false;
}

QString TChannelListReader::Malformed() const
{
    return QStringLiteral("the reply is not well-formed XML: %1 (line %2, column %3)")
        .arg(FXml.errorString())
        .arg(FXml.lineNumber())
        .arg(FXml.columnNumber());
}

// A document type declaration is refused before anything it declares could be expanded: the server never sends
// one, and an HTML page in place of the list usually starts with one.
bool TChannelListReader::ReachDocumentElement()
{
    while (!FXml.atEnd()) {
        FXml.readNext();
        if (FXml.isDTD()) {
            return Fail(QStringLiteral("the reply is not a channel list: it has a document type declaration "
                                       "(<!DOCTYPE %1>)")
                            .arg(FXml.dtdName()));
        }
        if (FXml.isStartElement())
            return true;
    }
    // Reaching the end without any start element means an empty document or a parse error, and
    // both are reported as malformed.
    return Fail(Malformed());
}

bool TChannelListReader::Read()
{
    if (!ReachDocumentElement())
        return false;
    if (FXml.name() != u"channels") {
        return Fail(QStringLiteral("the reply is not a channel list: its root element is <%1>, not <channels>")
                        .arg(FXml.name()));
    }
    // readNextStartElement stops at the end tag of <channels> or on a parse error; any error is
    // reported only after the drain below.
    while (FXml.readNextStartElement()) {
        if (FXml.name() == u"root")
            ReadRoot();
        else
            FXml.skipCurrentElement();
    }
    // What follows the list must be well-formed too: a reply cut short or run together with another is no list.
    while (!FXml.atEnd())
        FXml.readNext();
    return FXml.hasError() ? Fail(Malformed()) : true;
}

void TChannelListReader::ReadRoot()
{
    // A missing name attribute gives an empty root name, which is stored on the records as it is.
    const QString root = FXml.attributes().value(QLatin1String("name")).toString();
    while (FXml.readNextStartElement()) {
        if (FXml.name() == u"group")
            ReadGroup(root);
        else if (FXml.name() == u"channel")
            ReadChannel(root, QString());
        else
            FXml.skipCurrentElement();
    }
}

void TChannelListReader::ReadGroup(const QString& root)
{
    const QString group = FXml.attributes().value(QLatin1String("name")).toString();
    while (FXml.readNextStartElement()) {
        if (FXml.name() == u"channel")
            ReadChannel(root, group);
        else
            FXml.skipCurrentElement();
    }
}

bool TChannelListReader::ReadEntry(TChannelEntry& entry, QString& fault)
{
    const QXmlStreamAttributes attributes = FXml.attributes();
    entry.Name = attributes.value(QLatin1String("name")).toString();
    // Taken before ReadChannel skips the element, so the warning names the line of the start tag.
    entry.Line = FXml.lineNumber();
    // Only the favourites root numbers its entries below zero; the number says nothing else the program needs.
    int64_t nr = 0;
    if (attributes.hasAttribute(QLatin1String("nr")) && !ParseInt64(attributes.value(QLatin1String("nr")), nr)) {
        fault = QStringLiteral("its nr \"%1\" is not a number").arg(attributes.value(QLatin1String("nr")));
        return false;
    }
    // An entry without nr keeps 0 and so counts as an ordinary channel.
    entry.IsFavorite = nr < 0;
    if (!attributes.hasAttribute(QLatin1String("EPGID"))) {
        fault = QStringLiteral("it has no EPGID");
        return false;
    }
    if (!ParseInt64(attributes.value(QLatin1String("EPGID")), entry.EPGID)) {
        fault = QStringLiteral("its EPGID \"%1\" is not a number").arg(attributes.value(QLatin1String("EPGID")));
        return false;
    }
    // A favourite needs only its EPGID; its flags are never checked.
    if (entry.IsFavorite)
        return true;
    if (!attributes.hasAttribute(QLatin1String("flags"))) {
        fault = QStringLiteral("it has no flags");
        return false;
    }
    bool ok = false;
    // Unlike nr and EPGID, flags are read only as a signed number.
    entry.Flags = attributes.value(QLatin1String("flags")).trimmed().toLongLong(&ok);
    if (!ok)
        fault = QStringLiteral("its flags \"%1\" are not a number").arg(attributes.value(QLatin1String("flags")));
    return ok;
}

void TChannelListReader::ReadChannel(const QString& root, const QString& group)
{
    TChannelEntry entry;
    QString fault;
    const bool usable = ReadEntry(entry, fault);
    // Its logo and sub-channels say nothing about its EPG.
    FXml.skipCurrentElement();
    // Counted even for entries that are left out, so ChannelNo keeps each entry's place in the
    // server's list: the third ordinary entry gets 2 even if the second was faulty.
    if (!entry.IsFavorite)
        ++FPosition;
    if (!usable) {
        ++FReport.LeftOut;
        FReport.Warnings.append(
            QStringLiteral("Channel \"%1\" (line %2) left out: %3").arg(entry.Name).arg(entry.Line).arg(fault));
        return;
    }
    if (entry.IsFavorite) {
        ++FReport.Favourites;
        FFavourites.append(TFavourite{entry.EPGID, entry.Name, entry.Line});
        return;
    }
    ++FReport.Entries;
    AddRecord(entry, root, group);
}

void TChannelListReader::AddRecord(const TChannelEntry& entry, const QString& root, const QString& group)
{
    // An id that is already taken, by an earlier entry or a record that was already in the list,
    // and flags with neither cfVideo nor cfAudio both make no record, and both count as
    // Duplicates.
    if (FByID.contains(entry.EPGID) || (entry.Flags & (cfVideo | cfAudio)) == 0) {
        ++FReport.Duplicates;
        return;
    }
    auto channel = std::make_unique<TDVBVChannel>();
    channel->rEPGChannelID.ID = entry.EPGID;
    // FPosition has already been counted up for this entry, so the first entry gets 0.
    channel->ChannelNo = FPosition - 1;
    channel->IsEncrypted = (entry.Flags & cfEncrypted) != 0;
    // An entry that reaches this point has video or audio, so no video means audio alone.
    channel->IsRadio = (entry.Flags & cfVideo) == 0;
    channel->Root = root;
    channel->Category = group;
    channel->Name = entry.Name;
    // Registered at once, so that a later entry with the same id counts as a duplicate and Deliver
    // can find the record for a favourite.
    FByID.insert(entry.EPGID, channel.get());
    FRecords.push_back(std::move(channel));
}

void TChannelListReader::Deliver()
{
    // Favourites are resolved only now because the favourites root comes before the channels it
    // names; FByID also holds records that were already in the list, so a favourite can mark one
    // of those.
    for (const TFavourite& favourite : FFavourites) {
        TDVBVChannel* channel = FByID.value(favourite.EPGID);
        if (channel) {
            channel->IsFavorite = true;
        } else {
            FReport.Warnings.append(
                QStringLiteral("Favourite \"%1\" (line %2) names no TV or radio channel of the list")
                    .arg(favourite.Name)
                    .arg(favourite.Line));
        }
    }
    FReport.Records = static_cast<int32_t>(FRecords.size());
    for (auto& record : FRecords)
        FChannels.Add(std::move(record));
    FRecords.clear();
}

} // namespace

bool ReadServerChannels(const QString& reply, TDVBVChannelList& channels, TServerChannelsReport& report)
{
    // Reset first, so that counts from an earlier call never mix in.
    report = TServerChannelsReport();
    // A reply of only whitespace gets its own message here rather than the parser's premature-end
    // error.
    if (reply.trimmed().isEmpty()) {
        report.Error = QStringLiteral("the reply is empty");
        return false;
    }
    TChannelListReader reader(reply, channels, report);
    if (!reader.Read()) {
        // What was counted before the fault describes no list.
        const QString error = report.Error;
        report = TServerChannelsReport();
        report.Error = error;
        return false;
    }
    reader.Deliver();
    return true;
}
