#include "FuzzSupport.h"

#include "core/UFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// The program writes its files atomically and synced: on a disk every input would wait for those syncs, in
// memory they cost nothing. TMPDIR, when set, still decides.
QString TempRoot()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (qEnvironmentVariableIsEmpty("TMPDIR") && shm.isDir() && shm.isWritable())
        return shm.filePath();
    return QDir::tempPath();
}

} // namespace

QString FuzzDataFolder()
{
    // Removed with its contents when the process ends normally; a crashed run leaves it behind.
    static QTemporaryDir dir(TempRoot() + QStringLiteral("/tavo-fuzz-XXXXXX"));
    static const QString folder = [] {
        if (!dir.isValid())
            FuzzFail("cannot create the data folder", dir.errorString());
        if (qEnvironmentVariable("TAVO_FUZZ_VERBOSE") != QLatin1String("1"))
            qInstallMessageHandler(&QuietMessages);
        const QString path = dir.path() + QLatin1Char('/');
        qputenv("TAVO_DATA_DIR", path.toUtf8());
        if (!InstallDefaultDataFiles(path))
            FuzzFail("cannot install the default data files", path);
        return path;
    }();
    return folder;
}

QByteArray FuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void FuzzWriteFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        FuzzFail("cannot write an input file", fileName + QStringLiteral(": ") + file.errorString());
}

void FuzzFail(const char* what, const QString& detail)
{
    std::fprintf(stderr, "\n==FUZZ PROPERTY FAILED== %s\n%s\n", what, detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}
