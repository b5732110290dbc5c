/*
 * Helpers for the job list: paths stored relative to the data folder and resolved against it, the
 * texts of a job's row, which jobs are imported or grabbed, and list edits that return the row to
 * select. Paths are joined and stripped as plain text, so with a folder "/d/" a job path "tv.xml"
 * resolves to "/d/tv.xml" and shows again as "tv.xml".
 */
#include "jobs/UJobList.h"

#include "core/UFolders.h"

#include <QDir>

namespace {

// File names follow the file system's own rule for letter case.
#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity FileNameCase = Qt::CaseSensitive;
#endif

} // namespace

bool IsURL(const QString& text)
{
    return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

QString StripQuotes(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

QString DataFolderRelative(const QString& path, const QString& dataFolder)
{
    // The prefix test follows the file system's letter case, so on Windows "C:/Data/tv.xml"
    // against the folder "c:/data/" shows as "tv.xml"; an empty folder strips nothing.
    if (!dataFolder.isEmpty() && path.startsWith(dataFolder, FileNameCase))
        return path.mid(dataFolder.size());
    return path;
}

QString DataFolderRelative(const QString& path)
{
    return DataFolderRelative(path, DataFolder());
}

QString ResolveDataPath(const QString& path, const QString& dataFolder)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return dataFolder + path;
}

QString ResolveDataPath(const QString& path)
{
    return ResolveDataPath(path, DataFolder());
}

TJobRowTexts JobRowTexts(const TJobSettings& job, const QString& dataFolder)
{
    TJobRowTexts row;
    row.XMLTVData = DataFolderRelative(job.GrabbedFile, dataFolder);
    // Only a job with a grabber is masked under EncryptURL; an empty grabber stays an empty
    // column.
    row.Grabber = job.EncryptURL && !job.Grabber.isEmpty() ? QString::fromUtf8(MaskedGrabber)
                                                           : DataFolderRelative(job.Grabber, dataFolder);
    row.Parameters = job.GrabberParameters;
    row.Import = job.DontImportFile ? QStringLiteral("No") : QStringLiteral("Yes");
    return row;
}

TJobRowTexts JobRowTexts(const TJobSettings& job)
{
    return JobRowTexts(job, DataFolder());
}

bool IsImportable(const TJobSettings& job)
{
    return !job.GrabbedFile.isEmpty() && !job.DontImportFile;
}

bool IsGrabbable(const TJobSettings& job)
{
    return !job.Grabber.isEmpty();
}

int AddJob(TJobList& jobs, const TJobSettings& job)
{
    jobs.append(job);
    return static_cast<int>(jobs.size() - 1);
}

int RemoveJob(TJobList& jobs, int row)
{
    if (row < 0 || row >= jobs.size())
        return -1;
    jobs.removeAt(row);
    if (jobs.isEmpty())
        return -1;
    // Example: removing row 2 of three selects row 1 afterwards; removing row 0 selects the new
    // row 0.
    return row > 0 ? row - 1 : 0;
}

int MoveJob(TJobList& jobs, int from, int to)
{
    const int count = static_cast<int>(jobs.size());
    if (from < 0 || from >= count)
        return -1;
    // An out-of-range target is taken as the last row.
    if (to < 0 || to >= count)
        to = count - 1;
    jobs.move(from, to);
    return to;
}
