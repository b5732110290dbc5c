#pragma once

#include "core/UJobSettings.h"
#include "core/UMaskedURL.h"

#include <QString>

// True when the text begins with "http://" or "https://", in any letter case.
bool IsURL(const QString& text);
// A text of at least two characters that begins and ends with a double quote loses those two quotes.
QString StripQuotes(const QString& text);

// A path that begins with the data folder is shown without it; any other path is shown whole.
QString DataFolderRelative(const QString& path, const QString& dataFolder);
QString DataFolderRelative(const QString& path);
// A relative path is taken relative to the data folder; an absolute path stays as it is.
QString ResolveDataPath(const QString& path, const QString& dataFolder);
QString ResolveDataPath(const QString& path);

// The four columns of a job's row in the main window's list.
struct TJobRowTexts
{
    QString XMLTVData;
    QString Grabber;
    QString Parameters;
    QString Import;

    bool operator==(const TJobRowTexts&) const = default;
};

inline constexpr const char* MaskedGrabber = "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

TJobRowTexts JobRowTexts(const TJobSettings& job, const QString& dataFolder);
TJobRowTexts JobRowTexts(const TJobSettings& job);

// Imports and the pairing analysis read the file of a job with a file that is not marked "don't import".
bool IsImportable(const TJobSettings& job);
// Grab runs visit every job with a grabber program or URL.
bool IsGrabbable(const TJobSettings& job);

// Appends the job and returns its row.
int AddJob(TJobList& jobs, const TJobSettings& job);
// Removes job row and returns the row to select afterwards: the previous one, else the new first one,
// else -1 when the list is now empty. A row outside the list changes nothing and returns -1.
int RemoveJob(TJobList& jobs, int row);
// Moves the job of row from onto row to (the rows in between shift by one); a target below the last row
// (to < 0 or to >= count) moves it to the end. Returns the job's new row, or -1 when from is outside.
int MoveJob(TJobList& jobs, int from, int to);
