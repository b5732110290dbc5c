#pragma once

#include "format/classes_Format.h"

// Season, season total, episode, episode total, part, part total; 0 means absent, numbers are one-based.
using TEpisodeArray = std::array<int32_t, 6>;

enum TSeasonHandling : int32_t {
    shDisplayIfPresent = 0,
    shNeverDisplay = 1,
    shDisplayYearIfNotPresent = 2,
    shPreferYear = 3
};

enum TInterpretation : int32_t { ipOnscreen = 0, ipXmltv_ns = 1 };

// Reads an xmltv_ns text ("season.episode.part", zero-based, each optionally "/total"); true when it gives
// a season or an episode.
bool xmltv_nsToArray(const QString& value, TEpisodeArray& a);

// Renders episode numbers in the xmltv_ns shape: season, episode and part templates, delimiters, totals.
class TEpisode_xmltv_nsManager : public TSimpleInfoManager
{
public:
    using TSimpleInfoManager::TSimpleInfoManager;

    QString SeasonFormat;
    QString EpisodeFormat;
    QString PartFormat;
    QString Delimiter;
    QString OutOfDelimiter;
    bool IgnorePart = false;
    bool IgnoreSeasonOutOf = false;
    bool IgnoreEpisodeOutOf = false;
    bool IgnoreSeasonIfNoEpisode = true;
    int32_t DigitsIndex = 0;
    int32_t SeasonHandling = shDisplayIfPresent;
    // The programme's XMLTV date, for the year; the last date element wins.
    QString Date;

    void SetDate(const QString& date) { Date = date; }
    void CopyFrom(const TEpisode_xmltv_nsManager& e);
    // Appends the numbers of a (after the season handling, which may change a[0]) with the templates.
    void AppendXmltv_nsOutput(TEpisodeArray& a, QString& out) const;
    void AppendValue(QString& out) override;
    void InitializeForNewProgramme() override;

protected:
    // Appends the template with its "#" replaced by the number and, unless ignored, its total.
    void AppendNumberText(QString& out, const QString& templ, int32_t number, int32_t total, bool ignoreTotal) const;
    int DigitsWidth() const;
};

// Episode numbers of any other system than xmltv_ns and onscreen.
class TOpenEpisodeManager final : public TEpisode_xmltv_nsManager
{
public:
    using TEpisode_xmltv_nsManager::TEpisode_xmltv_nsManager;

    QString System;
    int32_t Interpretation = ipOnscreen;

    // The first episode number of another system wins.
    void Add2(const QString& value, const QString& system);
    void AppendValue(QString& out) override;
    void InitializeForNewProgramme() override;
};

// The broadcaster's own episode texts, as they stand.
class TEpisodeOnscreenManager final : public TSimpleInfoManager
{
public:
    using TSimpleInfoManager::TSimpleInfoManager;

    void Add(const QString& value) { pValues.append(value); }
    void AppendValue(QString& out) override;
    void InitializeForNewProgramme() override { pValues.clear(); }

private:
    QStringList pValues;
};

// The rules for finding numbers in onscreen texts.
struct TOnScreenConvertData
{
    QString SeasonEpisodeTags;
    QString IgnoreChars;
    QString OnscreenOutOfSeparator;
    uint16_t MaxIgnoreChars = 3;
};

// Finds season and episode (with totals) after their tags in upper-cased texts without white space.
bool ParseOnscreen(const QStringList& texts, const TOnScreenConvertData& settings, TEpisodeArray& o);

// The xmltv_ns number and the onscreen texts reconciled into one.
class TEpisodeBothManager final : public TEpisode_xmltv_nsManager
{
public:
    using TEpisode_xmltv_nsManager::TEpisode_xmltv_nsManager;

    QString SeasonEpisodeTags = QStringLiteral("S,E");
    QString IgnoreChars = QStringLiteral(":([=-.");
    QString OnscreenOutOfSeparator = QStringLiteral("/");
    int32_t MaxIgnoreChars = 3;
    // On disagreement: 0 nothing, 1 the onscreen numbers, 2 the xmltv_ns numbers.
    int32_t InconstenciesHandling = 1;

    // Keeps the text without white space and upper-cased; an empty text is not kept.
    void AddOnscreen(const QString& value);
    const QStringList& OnscreenValues() const { return pOnscreenvalues; }
    void AppendValue(QString& out) override;
    void InitializeForNewProgramme() override;

private:
    QStringList pOnscreenvalues;
};

// The text without any white space, upper-cased.
QString RemoveWhiteSpaceUpper(const QString& text);
