#pragma once

#include <QString>

// What the last complete download of a URL job left: the validators of the server's final answer and the
// guide file as it was written, so that the next run asks the server only for a changed guide.
struct TDownloadValidators
{
    QString ETag;
    QString LastModified;

    bool IsEmpty() const { return ETag.isEmpty() && LastModified.isEmpty(); }
};

// The store is "Tavo.Downloads.ini" in the data folder, beside Config.ini: a silent run never writes Config.ini,
// and the download runs of both kinds must remember their validators. One section per target file; the URL is
// kept only as a hash, since it may carry a password or be marked encrypted.

// The validators of the last complete download of url into target; empty when there are none, when the job
// now downloads another URL, or when the file is missing or no longer the one downloaded (changed by hand).
TDownloadValidators LoadDownloadValidators(const QString& target, const QString& url);
// Keeps the validators for the file as it is now; empty validators forget the entry. Raises EFileError when the
// store cannot be written.
void SaveDownloadValidators(const QString& target, const QString& url, const TDownloadValidators& validators);

inline constexpr const char* DownloadValidatorsFileName = "Tavo.Downloads.ini";
