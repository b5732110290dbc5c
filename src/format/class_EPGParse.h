#pragma once

#include "format/TCategoryManager.h"
#include "format/TEpisode_xmltv_nsManager.h"
#include "format/classes_Format.h"

#include "core/UStrStrings.h"

#include <QDateTime>

struct TJobSettings;

// The format engine of one import thread: holds the loaded EPG format, the information managers of the
// current programme, and composes the programme's title, sub-title and description.
class TEPGParse final
{
public:
    TEPGParse();
    Q_DISABLE_COPY_MOVE(TEPGParse)

    std::array<TWords, DisplayGroupCount> FFormat;
    QString FSomeText;
    // 0 reduce runs of blank lines to one, 1 remove all blank lines, 2 preserve.
    int32_t FBlankLineHandling = 0;
    // 0 the start and end paragraphs only, 1 the whole description.
    int32_t FBlankLineHandlingTarget = 0;
    int32_t CategoryAddedCount = 0;

    // The composed texts of the current programme.
    QString Title;
    QString Description;
    QString Event;

    QDateTime Start;
    // Stop minus start, in seconds.
    int64_t Duration = 0;
    QString XMLTVID;
    QString strStart;
    QString strStop;
    int32_t CharSet = 0;
    // ETSI EN 300 468 content code of the programme, 0 for none.
    int32_t Content = 0;
    // 0 keep the sub-title, 1 delete it, 2 move it to the start, 3 to the end of the description.
    int32_t MoveSubtitleMode = 0;

    TTitleManager manTitle;
    TTitleManager manEvent;
    TDescriptionManager manDescription;
    TSimpleInfoManager Country{1029};
    TSimpleInfoManager Language{1034};
    TSimpleInfoManager OriginalLanguage{1038};
    TSimpleInfoManager VideoAspect{1046};
    TSimpleInfoManager VideoQuality{1048};
    TActorsManager Actors{1024};
    TCreditsManager Directors{1031};
    TCreditsManager Writers{1049};
    TCreditsManager Adapters{1025};
    TCreditsManager Producers{1042};
    TCreditsManager Presenters{1040};
    TCreditsManager Commentators{1028};
    TCreditsManager Guests{1033};
    TCreditsManager Composers{1053};
    TCreditsManager Editors{1054};
    TIconManager IconManager;
    TDateManager Date{1030};
    TCategoryManager Category{1027};
    TLengthManager ProgramLength{1036};
    TRatingsManager Ratings{1043};
    TStarRatingManager StarRating{1044};
    TReviewText ReviewText{1058};
    TUrlManager IconUrl;
    TUrlManager ReviewUrl;
    TEpisode_xmltv_nsManager Episode_xmltv_ns{1050};
    TEpisodeOnscreenManager EpisodeOnScreen{1032};
    TOpenEpisodeManager OpenEpisode{1055};
    TEpisodeBothManager EpisodeBoth{1057};

    QStringList LogList;

    // Per XMLTV file: empties LogList and the statistics, loads the job's format and language files.
    // Raises TavoException (with ErrorType 15) for a missing file, and the store's errors for a bad one.
    void InitializeForNewFile(const TJobSettings& job);
    // Loads the three files from the language and EPG formats folders.
    void LoadFormat(const QString& languageFile, const QString& formatFile, const QString& extraLanguageFile);
    void InitializeForNewProgramme();
    void PLOG(const QString& s) { LogList.append(s); }
    // Composes Title, Event and Description and settles Content.
    void Format();

    // Entry points for the import: an episode-num element by its system, and a date element.
    void AddEpisodeNum(const QString& system, const QString& text);
    void AddDate(const QString& text);

    // The rendered text of one item for the current programme.
    QString ItemText(uint16_t itemNumber);
    // Appends that text to out, after separator; nothing when the text is empty.
    void AppendItemText(uint16_t itemNumber, QString& out, QStringView separator = {});

    // Reduces (mode 0) or removes (mode 1) blank lines and trims every line.
    static QString BlankLinePass(const QString& text, int32_t mode);
    // The same into out (which must not hold text), reusing its storage.
    static void BlankLinePass(QStringView text, int32_t mode, QString& out);
    // The same appended to out.
    static void AppendBlankLinePass(QStringView text, int32_t mode, QString& out);

private:
    void LoadStore(TStrStrings& store, const QString& folder, const QString& fileName);
    void ApplyFormat(const TStrStrings& format);
    void ApplyLanguage(const TStrStrings& language);
    // Appends the group's item texts, each after a space when out holds text beyond start.
    void AppendGroup(int group, QString& out, qsizetype start = 0);
    void BuildParagraphs(int firstGroup, QString& block);
    // Moves the sub-title to the start or end of the description.
    void MoveSubtitle(QString& subTitle, QString& description) const;
    // Title or sub-title: the groups firstGroup and firstGroup + 1 around text.
    void ComposeLine(QString& line, int firstGroup, const QString& text);
    void ComposeDescription(const QString& description);
    // Appends FBlock to text, through the format's blank-line pass when pass is set.
    void AppendBlock(QString& text, bool pass) const;

    std::array<TCustomInfoManager*, LastItemNumber - FirstItemNumber + 1> FItemManagers{};
    std::array<bool, LastItemNumber - FirstItemNumber + 1> FIsIconItem{};
    // Reused storage: paragraphs, the middle of the description, the description before its blank-line pass.
    QString FBlock;
    QString FMiddle;
    QString FWhole;
};
