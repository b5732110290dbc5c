#pragma once

#include <QString>

// The data folder and its subfolders, each with a trailing "/".
QString DataFolder();
QString LanguageFolder();
QString EPGFormatsFolder();
// The help pages: the language folder followed by the help language ("English").
QString HelpFolder();

// Copies the files a fresh data folder needs (translations, language and format files, help pages) into
// the data folder where they are missing; a user's own files are never overwritten. Returns false when
// the data folder cannot be created.
bool InstallDefaultDataFiles(const QString& dataFolder);

// Why no file can be created in the folder, as the system says it ("Permission denied", "Not a directory");
// empty when one can. Tried with a file that is removed again at once.
QString FolderWriteError(const QString& folder);
