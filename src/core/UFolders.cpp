#include "core/UFolders.h"

#include "platform/UPlatform.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

QString DataFolder()
{
    return PlatformDataFolder();
}

QString LanguageFolder()
{
    return DataFolder() + QStringLiteral("Language/");
}

QString EPGFormatsFolder()
{
    return DataFolder() + QStringLiteral("EPGFormats/");
}

QString HelpFolder()
{
    return LanguageFolder() + QStringLiteral("English/");
}

bool InstallDefaultDataFiles(const QString& dataFolder)
{
    // A folder made here holds the settings, their secrets and the log: it is the user's alone. A folder that
    // is already there keeps the permissions its owner gave it.
    if (!QFileInfo::exists(dataFolder)) {
        if (!QDir().mkpath(dataFolder))
            return false;
        QFile::setPermissions(dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString root = QStringLiteral(":/data/");
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = dataFolder + source.mid(root.size());
        if (QFileInfo::exists(target))
            continue;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // Resource files are read-only; the user's copy must be editable.
        if (QFile::copy(source, target))
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}

QString FolderWriteError(const QString& folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tavo-probe-XXXXXX")));
    if (probe.open())
        return QString();
    const QString error = probe.errorString();
    return error.isEmpty() ? QStringLiteral("unknown error") : error;
}
