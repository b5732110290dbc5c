/*
 * Compares XMLTV and DVBViewer channel names and runs the automatic pairing. It also collects and
 * deletes orphan XMLTV channels and reads and writes the timing values of a pairing. RunAutoPair
 * goes through the enabled match types in order. For each XMLTV channel, ScanDVBV normalises both
 * names with NormalizeName and tests them with NamesMatch, asks the target when the criteria say
 * so, and pairs on yes. The orphan helpers pick channels by their UpdateMode. They remove the
 * channels' pairings from ChannelPairs before removing the channels from XMLTVChannels.
 */
#include "pairing/UAutoPair.h"

#include "core/UGlobals.h"

#include <QLocale>

#include <algorithm>

QString NormalizeName(const QString& name, const TNameOptions& options)
{
    QString result = name;
    // Example with both options on: "Das Erste-HD" becomes "DasErsteHD", then "daserstehd".
    if (options.IgnoreSpaces) {
        result.remove(QLatin1Char(' '));
        result.remove(QLatin1Char('-'));
    }
    if (options.IgnoreCase)
        result = QLocale().toLower(result);
    return result;
}

QString MatchTypeName(TMatchType type, const QString& countText)
{
    switch (type) {
    case mtExact:
        return QStringLiteral("Exact");
    case mtXMLTVInDVBV:
        return QStringLiteral("XMLTV name in DVBVierwer name");
    case mtDVBVInXMLTV:
        return QStringLiteral("DVBViewer name in XMLTV name");
    case mtFirstChars:
        return QStringLiteral("First ") + countText + QStringLiteral(" Characters");
    case mtAnyChars:
        return QStringLiteral("Any ") + countText + QStringLiteral(" Characters");
    }
    // Reached only for a value outside the enum.
    return QString();
}

namespace {

bool SharesRun(const QString& a, const QString& b, int count)
{
    // With equal lengths a is taken as the shorter. Example with count 3: for "abcdef" and
    // "xxcdeyy", the runs "abc", "bcd" and "cde" of the shorter are tried, and "cde" is found in
    // the longer.
    const QString& shorter = a.size() <= b.size() ? a : b;
    const QString& longer = a.size() <= b.size() ? b : a;
    for (qsizetype i = 0; i + count <= shorter.size(); ++i) {
        if (longer.contains(QStringView(shorter).mid(i, count)))
            return true;
    }
    return false;
}

} // namespace

bool NamesMatch(TMatchType type, const QString& x, const QString& d, int count)
{
    switch (type) {
    case mtExact:
        return x == d;
    case mtXMLTVInDVBV:
        return d.contains(x);
    case mtDVBVInXMLTV:
        return x.contains(d);
    case mtFirstChars:
        // Both names need at least count characters. With count 3, "ard" and "ardalpha" match;
        // with count 4 they do not, since "ard" is too short.
        return count > 0 && x.size() >= count && d.size() >= count && x.left(count) == d.left(count);
    case mtAnyChars:
        return count > 0 && x.size() >= count && d.size() >= count && SharesRun(x, d, count);
    }
    return false;
}

bool ParseCharCount(const QString& text, int& count)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Zero, negatives and non-numbers are rejected, and count is left as it was.
    if (!ok || value <= 0)
        return false;
    count = value;
    return true;
}

namespace {

enum class TScanEnd { seDone, seStop };

TScanEnd ScanDVBV(const TAutoPairCriteria& criteria, TAutoPairTarget& target, TMatchType type, int x, int& made)
{
    const QString xName = NormalizeName(target.XMLTV(x)->DisplayName, criteria.Names);
    // The count is used only by types 3 and 4; the other types ignore it.
    const int count = type == mtFirstChars ? criteria.FirstChars : criteria.AnyChars;
    const QString countText = type == mtFirstChars ? criteria.FirstCharsText : criteria.AnyCharsText;
    for (int d = 0; d < target.DVBVCount(); ++d) {
        if (target.IsPairedVisual(x, d))
            continue;
        // Unless time sharing is searched, a DVBViewer channel that already has any pairing is not
        // offered again.
        if (!criteria.SearchTimeSharing && target.DVBVHasPairings(d))
            continue;
        if (!NamesMatch(type, xName, NormalizeName(target.DVBV(d)->Name, criteria.Names), count))
            continue;
        // A type that does not ask pairs every match at once.
        TAskPairAnswer answer = TAskPairAnswer::apYes;
        if (criteria.Ask[type])
            answer = target.Ask(x, d,
                                QStringLiteral("PAIR?") + QStringLiteral("    (Match type: ") +
                                    MatchTypeName(type, countText) + QLatin1Char(')'));
        switch (answer) {
        case TAskPairAnswer::apYes:
            target.Pair(x, d);
            ++made;
            // Without EPG sharing, one pairing ends the scan for this XMLTV channel; with it the
            // scan goes on to later DVBViewer channels. apNo and apTimings fall to default and
            // move to the next candidate.
            if (!criteria.SearchEPGSharing)
                return TScanEnd::seDone;
            break;
        case TAskPairAnswer::apIgnore:
            // Ignore drops the remaining candidates of this XMLTV channel for this match type
            // only. Stop ends the whole run, and RunAutoPair returns the pairings made so far.
            return TScanEnd::seDone;
        case TAskPairAnswer::apStop:
            return TScanEnd::seStop;
        default:
            break;
        }
    }
    return TScanEnd::seDone;
}

} // namespace

int RunAutoPair(const TAutoPairCriteria& criteria, TAutoPairTarget& target)
{
    int made = 0;
    for (int t = 0; t < MatchTypeCount; ++t) {
        if (!criteria.Use[t])
            continue;
        for (int x = 0; x < target.XMLTVCount(); ++x) {
            // Without EPG sharing, an XMLTV channel that the target reports as paired is skipped.
            if (!criteria.SearchEPGSharing && target.XMLTVHasPairings(x))
                continue;
            if (ScanDVBV(criteria, target, static_cast<TMatchType>(t), x, made) == TScanEnd::seStop)
                return made;
        }
    }
    return made;
}

int FindPartialMatch(const QList<QString>& names, const QString& needle, int start, bool increasing)
{
    const int step = increasing ? 1 : -1;
    // The walk stops at either end of the list; a start outside the list returns -1 at once.
    for (int i = start; i >= 0 && i < names.size(); i += step) {
        if (!names.at(i).isNull() && names.at(i).contains(needle))
            return i;
    }
    return -1;
}

uint8_t OrphantUpdateMode(TDeleteXMLTVOrphantsMode mode)
{
    switch (mode) {
    case dxNotInChannels:
        return umProgrammeElement;
    case dxNotInProgramme:
        return umChannelElement;
    case dxNoWhere:
        // dxNoWhere maps to 0, so it lists the channels whose UpdateMode is 0.
        break;
    }
    return 0;
}

void GetXMLTVOrphants(QStringList& list, TDeleteXMLTVOrphantsMode mode)
{
    list.clear();
    const uint8_t wanted = OrphantUpdateMode(mode);
    for (int32_t i = 0; i < XMLTVChannels().Count(); ++i) {
        // UpdateMode is compared for equality, not tested bit by bit.
        if (XMLTVChannels().At(i)->UpdateMode == wanted)
            list.append(XMLTVChannels().At(i)->ID);
    }
}

int DeleteXMLTVOrphantLists(const QStringList& ids)
{
    int removed = 0;
    for (const QString& id : ids) {
        int32_t index = -1;
        // Each search starts over from the first pair, since deleting shifts later indexes. The
        // loop repeats until no pair of the id remains.
        while (FindPairOfXMLTVChannel(id, index)) {
            ChannelPairs().Delete(index);
            ++removed;
        }
    }
    for (const QString& id : ids) {
        int32_t index = -1;
        // An id that is not in XMLTVChannels, or was already deleted through a duplicate in ids,
        // is passed over.
        if (FindXMLTVChannel(id, index))
            XMLTVChannels().Delete(index);
    }
    return removed;
}

QStringList SortedOrphants(const QStringList& ids)
{
    QStringList sorted = ids;
    // Sorting ignores case, but removeDuplicates drops exact duplicates only, so "ARD" and "ard"
    // both stay.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    sorted.removeDuplicates();
    return sorted;
}

TTimings TimingsOf(const TChannelPair& pair)
{
    return TTimings{pair.tsFrom, pair.tsTo, pair.tsAdjust};
}

void SetTimings(TChannelPair& pair, const TTimings& timings)
{
    pair.tsFrom = timings.tsFrom;
    pair.tsTo = timings.tsTo;
    pair.tsAdjust = timings.tsAdjust;
}

bool HasTimings(const TChannelPair& pair)
{
    // A negative tsFrom means no time window, as in the TTimings default; a shift alone also
    // counts as timings.
    return pair.tsFrom >= 0 || pair.tsAdjust != 0;
}

int32_t ParseAdjustMinutes(const QString& text)
{
    bool ok = false;
    const int32_t value = text.trimmed().toInt(&ok);
    // Surrounding blanks are trimmed: " -30 " gives -30, while "" or "1.5" raise EConvertError
    // showing the text as typed.
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value for \"First Adjust Timings by (minutes)\"").arg(text));
    return value;
}
