/*
 * Keeps the validators of each download target in an INI store in the data folder, in one section
 * per target named by a SHA-256 hash of its absolute path. Loading reads the whole store and
 * returns the saved ETag and Last-Modified only when the stored URL hash matches and the file's
 * size and millisecond modification time still equal what was recorded. Saving rereads the store,
 * replaces or removes the target's section and writes the whole text back owner-only, so every
 * save rewrites all entries.
 */
#include "jobs/UDownloadValidators.h"

#include "core/UFolders.h"
#include "core/UIniFile.h"
#include "core/UTextFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>

namespace {

QString StoreFile()
{
    return DataFolder() + QLatin1String(DownloadValidatorsFileName);
}

QString Hash(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A target path may hold anything a section header cannot.
QString SectionOf(const QString& target)
{
    // Relative names are made absolute first, so the section follows the file; the hex digest fits
    // any section header.
    return Hash(QFileInfo(target).absoluteFilePath());
}

TMemIniFile ReadStore()
{
    TMemIniFile ini;
    // A missing or unreadable store gives an empty INI, so every lookup misses and the guide is
    // fetched in full.
    if (QFileInfo::exists(StoreFile())) {
        try {
            ini.SetText(ReadTextFile(StoreFile()));
        } catch (const std::exception&) {
            // An unreadable store only costs one full download.
        }
    }
    return ini;
}

} // namespace

TDownloadValidators LoadDownloadValidators(const QString& target, const QString& url)
{
    const TMemIniFile ini = ReadStore();
    const QString section = SectionOf(target);
    // The URL is compared only by hash; a job now pointed at another URL gets no validators.
    if (ini.ReadString(section, QStringLiteral("URL"), QString()) != Hash(url))
        return {};
    const QFileInfo file(target);
    // Size and millisecond time must both match; a guide edited by hand to the same size still has
    // a new time and is downloaded in full.
    if (!file.isFile() ||
        ini.ReadString(section, QStringLiteral("FileSize"), QString()) != QString::number(file.size()) ||
        ini.ReadString(section, QStringLiteral("FileModified"), QString()) !=
            QString::number(file.lastModified().toMSecsSinceEpoch()))
        return {};
    return {ini.ReadString(section, QStringLiteral("ETag"), QString()),
            ini.ReadString(section, QStringLiteral("LastModified"), QString())};
}

void SaveDownloadValidators(const QString& target, const QString& url, const TDownloadValidators& validators)
{
    TMemIniFile ini = ReadStore();
    const QString section = SectionOf(target);
    // Nothing to keep and nothing to forget: the store is left unwritten.
    if (validators.IsEmpty() && !ini.SectionExists(section))
        return;
    ini.EraseSection(section);
    if (!validators.IsEmpty()) {
        const QFileInfo file(target);
        ini.WriteString(section, QStringLiteral("File"), file.absoluteFilePath());
        ini.WriteString(section, QStringLiteral("URL"), Hash(url));
        if (!validators.ETag.isEmpty())
            ini.WriteString(section, QStringLiteral("ETag"), validators.ETag);
        if (!validators.LastModified.isEmpty())
            ini.WriteString(section, QStringLiteral("LastModified"), validators.LastModified);
        // Size and time are read now, after the new guide was committed, so the next Load compares
        // against the file as written.
        ini.WriteString(section, QStringLiteral("FileSize"), QString::number(file.size()));
        ini.WriteString(section, QStringLiteral("FileModified"),
                        QString::number(file.lastModified().toMSecsSinceEpoch()));
    }
    // It names the guide files and what their servers said of them: for the data folder's owner only.
    WriteTextFile(StoreFile(), SplitTextLines(ini.Text()), OwnerOnly);
}
