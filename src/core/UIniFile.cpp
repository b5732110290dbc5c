/*
 * Parses, queries and rewrites an ini text kept as an ordered list of sections, each an ordered
 * list of key/value entries. SetText fills the list and Text writes it back. Every lookup goes
 * through FindSection and FindEntry, which scan in order and compare names case-insensitively, so
 * "Key" and "KEY" are one key. Writes change the first match in place or append, which keeps
 * first-appearance order. Removals drop only the first match.
 */
#include "core/UIniFile.h"

#include "core/UTextFile.h"

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void TMemIniFile::SetText(const QString& text)
{
    Clear();
    TSection* current = nullptr;
    const QStringList lines = SplitTextLines(text);
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // Blank lines and ';' comments are skipped and do not come back from Text().
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        // A repeated header in any case reopens the existing section, so its entries merge: "[A]",
        // "x=1", "[a]", "x=2" gives one section A with x=2.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = FindSection(name);
            if (!current) {
                FSections.append(TSection{name, {}});
                current = &FSections.last();
            }
            continue;
        }
        // Lines before the first header belong to no section and are dropped.
        if (!current)
            continue;
        // A line without '=' gives a key with an empty value. Only the key is trimmed: "k = v"
        // gives key "k" and value " v" (the line itself was already trimmed at its ends).
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? line : line.left(eq)).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        bool found = false;
        for (TEntry& e : current->Entries) {
            if (SameName(e.Key, key)) {
                e.Value = value;
                found = true;
                break;
            }
        }
        if (!found)
            current->Entries.append(TEntry{key, value});
    }
}

QString TMemIniFile::Text() const
{
    QString text;
    for (qsizetype i = 0; i < FSections.size(); ++i) {
        const TSection& s = FSections.at(i);
        if (i > 0)
            text += QStringLiteral("\r\n");
        text += QLatin1Char('[') + s.Name + QStringLiteral("]\r\n");
        for (const TEntry& e : s.Entries)
            text += e.Key + QLatin1Char('=') + e.Value + QStringLiteral("\r\n");
    }
    return text;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) const
{
    for (const TSection& s : FSections) {
        if (SameName(s.Name, section))
            return &s;
    }
    return nullptr;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section)
{
    // The const_cast only removes the const that the const overload added; *this is non-const
    // here.
    return const_cast<TSection*>(std::as_const(*this).FindSection(section));
}

const TMemIniFile::TEntry* TMemIniFile::FindEntry(const QString& section, const QString& key) const
{
    const TSection* s = FindSection(section);
    if (!s)
        return nullptr;
    for (const TEntry& e : s->Entries) {
        if (SameName(e.Key, key))
            return &e;
    }
    return nullptr;
}

bool TMemIniFile::SectionExists(const QString& section) const
{
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& key) const
{
    return FindEntry(section, key) != nullptr;
}

QStringList TMemIniFile::Sections() const
{
    QStringList names;
    for (const TSection& s : FSections)
        names.append(s.Name);
    return names;
}

QStringList TMemIniFile::Keys(const QString& section) const
{
    QStringList keys;
    if (const TSection* s = FindSection(section)) {
        for (const TEntry& e : s->Entries)
            keys.append(e.Key);
    }
    return keys;
}

void TMemIniFile::EraseSection(const QString& section)
{
    // Stops at the first match; neither SetText nor WriteString ever creates two sections whose
    // names match.
    for (qsizetype i = 0; i < FSections.size(); ++i) {
        if (SameName(FSections.at(i).Name, section)) {
            FSections.removeAt(i);
            return;
        }
    }
}

void TMemIniFile::DeleteKey(const QString& section, const QString& key)
{
    TSection* s = FindSection(section);
    if (!s)
        return;
    for (qsizetype i = 0; i < s->Entries.size(); ++i) {
        if (SameName(s->Entries.at(i).Key, key)) {
            s->Entries.removeAt(i);
            return;
        }
    }
}

QString TMemIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const TEntry* e = FindEntry(section, key);
    return e ? e->Value : defaultValue;
}

void TMemIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    TSection* s = FindSection(section);
    if (!s) {
        // A missing section is appended with the name exactly as given, and Text() writes it with
        // that case.
        FSections.append(TSection{section, {}});
        s = &FSections.last();
    }
    for (TEntry& e : s->Entries) {
        if (SameName(e.Key, key)) {
            e.Value = value;
            return;
        }
    }
    s->Entries.append(TEntry{key, value});
}
