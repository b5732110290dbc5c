#pragma once

#include "pairing/UChannels.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Name comparison shared by the automatic pairing run and the search windows.
struct TNameOptions
{
    bool IgnoreSpaces = true; // blanks and "-" are removed before comparing
    bool IgnoreCase = true;   // letter case as the user's locale defines it
};

// The name as it is compared: without blanks and "-" and in lower case, as the options ask.
QString NormalizeName(const QString& name, const TNameOptions& options);

// The match rules of an automatic pairing run, in the order a run tries them.
enum TMatchType : int { mtExact = 0, mtXMLTVInDVBV = 1, mtDVBVInXMLTV = 2, mtFirstChars = 3, mtAnyChars = 4 };
inline constexpr int MatchTypeCount = 5;

// The name the ask window shows; countText is the number field as typed (types 3 and 4 only).
QString MatchTypeName(TMatchType type, const QString& countText = QString());

// Applies a rule to two normalised names (x the XMLTV name, d the DVBViewer name); count is N of types 3 and 4.
bool NamesMatch(TMatchType type, const QString& x, const QString& d, int count);

// A character count of the criteria: an integer greater than 0.
bool ParseCharCount(const QString& text, int& count);

struct TAutoPairCriteria
{
    bool Use[MatchTypeCount] = {true, true, true, false, true};
    bool Ask[MatchTypeCount] = {false, true, true, true, true};
    int FirstChars = 3;
    int AnyChars = 5;
    QString FirstCharsText = QStringLiteral("3");
    QString AnyCharsText = QStringLiteral("5");
    bool SearchEPGSharing = false;
    bool SearchTimeSharing = false;
    TNameOptions Names;
};

enum class TAskPairAnswer { apYes, apNo, apStop, apIgnore, apTimings };

// What a run works on: the XMLTV channels and the DVBViewer channel nodes of the pairing window, in tree
// order. Indexes stay valid for the whole run (pairing adds child nodes only).
class TAutoPairTarget
{
public:
    virtual ~TAutoPairTarget() = default;
    virtual int XMLTVCount() const = 0;
    virtual const TXMLTVChannel* XMLTV(int x) const = 0;
    virtual bool XMLTVHasPairings(int x) const = 0;
    virtual int DVBVCount() const = 0;
    virtual const TDVBVChannel* DVBV(int d) const = 0;
    virtual bool DVBVHasPairings(int d) const = 0;
    // The DVBViewer node already shows the XMLTV channel as a child.
    virtual bool IsPairedVisual(int x, int d) const = 0;
    virtual void Pair(int x, int d) = 0;
    virtual TAskPairAnswer Ask(int x, int d, const QString& caption) = 0;
};

// One automatic pairing run: one pass per chosen match type. Returns the number of pairings made.
int RunAutoPair(const TAutoPairCriteria& criteria, TAutoPairTarget& target);

// The first position from start (forward or backward, start included) whose name contains the normalised
// needle; names that are null are not candidates. -1 when none.
int FindPartialMatch(const QList<QString>& names, const QString& needle, int start, bool increasing);

// Orphan kinds: XMLTV channels whose UpdateMode has exactly the value of the kind.
enum TDeleteXMLTVOrphantsMode { dxNotInChannels, dxNotInProgramme, dxNoWhere };

uint8_t OrphantUpdateMode(TDeleteXMLTVOrphantsMode mode);
// Empties list and adds, in XMLTVChannels order, the id of every XMLTV channel of that kind.
void GetXMLTVOrphants(QStringList& list, TDeleteXMLTVOrphantsMode mode);
// Removes every pairing of the listed ids, then the XMLTV channels themselves. Returns the number of pairings
// removed.
int DeleteXMLTVOrphantLists(const QStringList& ids);
// The orphans as the dialogs list them: sorted, duplicates dropped.
QStringList SortedOrphants(const QStringList& ids);

// The three timing values of a pairing.
struct TTimings
{
    int32_t tsFrom = -1;
    int32_t tsTo = -1;
    int32_t tsAdjust = 0;
    bool operator==(const TTimings&) const = default;
};

TTimings TimingsOf(const TChannelPair& pair);
void SetTimings(TChannelPair& pair, const TTimings& timings);
// A pairing with a time window or a shift (icon 14 in the DVBViewer tree).
bool HasTimings(const TChannelPair& pair);
// The minutes field of the time-share dialog: a signed integer. Raises EConvertError otherwise.
int32_t ParseAdjustMinutes(const QString& text);
