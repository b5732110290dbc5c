#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// An ini text held in memory: "[Section]" headers and key=value lines. Sections and keys keep the
// order in which they first appeared and are matched without regard to letter case.
class TMemIniFile
{
public:
    void Clear() { FSections.clear(); }
    void SetText(const QString& text);
    // Every section header and key on a line of its own, lines ended by CR LF, a blank line between sections.
    QString Text() const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList Sections() const;
    QStringList Keys(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);

private:
    struct TEntry
    {
        QString Key;
        QString Value;
    };
    struct TSection
    {
        QString Name;
        QList<TEntry> Entries;
    };

    const TSection* FindSection(const QString& section) const;
    TSection* FindSection(const QString& section);
    const TEntry* FindEntry(const QString& section, const QString& key) const;

    QList<TSection> FSections;
};
