#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Proposes pairs of XMLTV channels and destination services by their names, each with a score. Pure: no
// channel lists of the program, no windows; the caller decides what to do with the proposals.

// One channel of the XMLTV guides: its id ("Das Erste.de", "BBCNews.uk@Europe") and every display-name.
struct TGuideChannelNames
{
    QString ID;
    QStringList DisplayNames;
};

// One destination service, by the name the receiver's channel list shows. A radio service with the same name
// as a guide channel keeps that channel from TV services that only look like it.
struct TServiceName
{
    QString Name;
    bool IsRadio = false;
};

// A proposed pairing: indexes into the two lists given to SuggestPairs, a score from 0 to 100 and a short
// reason for the user.
struct TPairProposal
{
    int Guide = -1;
    int Service = -1;
    int Score = 0;
    QString Why;
};

// The scores of the kinds of match.
inline constexpr int SameNameScore = 100;        // the same name once case, accents and tags are set aside
inline constexpr int SameNameOtherTagScore = 95; // the same, with a country tag on one side that the other fits
inline constexpr int SameNameGenericScore = 90;  // the same but for a generic word (TV, Televisie, ...); 85 with a
                                                 // country tag on one side only
inline constexpr int SimilarNameTopScore = 89;   // similar spelling: 60..89 by the similarity of the names, 5 less
                                                 // with a country tag on one side only
inline constexpr int OtherCountryScore = 70;     // the same name, but the edition of another country

// Precision first: by default only names that are the same once normalised, or but for a generic word, are
// proposed. Similar spelling finds shortened names ("Nat Geo Wild") but cannot tell them from another channel of
// a family ("Cinema" and "Cinemax", "Star" and "Stars"); below 90 the user should decide.
inline constexpr int DefaultMinScore = SameNameGenericScore;

struct TMatcherOptions
{
    int MinScore = DefaultMinScore;
    // One guide channel for several services of the same channel ("Das Erste HD" and "Das Erste"); when
    // off, each guide channel goes to its best service only.
    bool PairTwins = true;
};

// At most one proposal per service, none under options.MinScore; ordered by guide index, then service index.
QList<TPairProposal> SuggestPairs(const QList<TGuideChannelNames>& guide, const QList<TServiceName>& services,
                                  const TMatcherOptions& options = TMatcherOptions());

// The form in which names are compared: case, accents, punctuation, blanks, "and" words, quality tags and
// country tags set aside; numbers, "+1" and regions kept. "Das Erste HD" and "Das Erste.de" give "daserste".
QString MatchKey(const QString& name);
